/*
 * Supplies the base defaults, so engines without transactions need not override
 * hasOpenTransaction.
 */
#include "Engine.h"

Engine::Engine(QObject *parent)
    : QObject(parent)
{ }

Engine::~Engine() = default;

bool Engine::hasOpenTransaction() const
{
    return false;
}
