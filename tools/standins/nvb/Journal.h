#pragma once

// The stand-ins' shared journal under the names this library's files use.

#include "StandinJournal.h"

namespace NvbStandin {
using Standin::Call;
using Standin::Journal;
} // namespace NvbStandin
