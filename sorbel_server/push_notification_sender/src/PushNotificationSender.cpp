/*
 * Defines the abstract sender's constructor and destructor out of line.
 */
#include "PushNotificationSender.h"

PushNotificationSender::PushNotificationSender(QObject *parent)
    : QObject(parent)
{ }

PushNotificationSender::~PushNotificationSender() = default;
