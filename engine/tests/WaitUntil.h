// The engine tests' name for the suite's deadline helper.
#pragma once

#include "sdk/tests/support/WaitUntil.h"

namespace verdigo::harness {

using verdigo::test::kDeadline;
using verdigo::test::waitUntil;

} // namespace verdigo::harness
