#pragma once

#include "UserIntercomSummary.h"

class Engine;

// The summary with, in each of its four room sets, only the rooms in which the summary's user
// currently holds the matching intercom permission: receive audio (listen), stream audio
// (talk), receive camera (watch video) and stream camera (stream video). A null summary stays
// null.
UserIntercomSummary filterUserIntercomSummaryByPermissions(Engine *engine, const UserIntercomSummary &summary);
