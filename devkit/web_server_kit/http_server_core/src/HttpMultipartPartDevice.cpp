/*
 * Hands the part's file name and parent straight to QFile.
 */
#include "HttpMultipartPartDevice.h"

HttpMultipartPartDevice::HttpMultipartPartDevice(const QString &fileName, QObject *parent)
    : QFile(fileName, parent)
{ }
