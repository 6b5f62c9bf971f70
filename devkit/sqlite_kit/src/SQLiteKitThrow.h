#pragma once

#include "exceptions/DataLayerException.h"

#include <QString>

// Throws DataLayerException with "Class::method:<line>" as its place.
#define SQLITE_KIT_THROW(operationName, message)                                                             \
    throw DataLayerException(QStringLiteral(operationName ":") + QString::number(__LINE__), (message))
