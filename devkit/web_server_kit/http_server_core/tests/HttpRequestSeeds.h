#pragma once

#include <QByteArray>
#include <QList>

// Request streams that exercise every reader: plain and pipelined requests, bodies,
// multipart uploads and the refusals. Seeds of the random-input test and of the fuzzer.
QList<QByteArray> httpRequestSeeds();
