#pragma once
// The rules of one working day in one include: statuses and punches, session arithmetic,
// days and calendar.

#include "core/calendar.h"
#include "core/day_summary.h"
#include "core/instant.h"
#include "core/session.h"
#include "core/work_status.h"
