// Cases that need a process of their own (what they check happens once per
// process: a library's first load, a language set before it) start with
//     if (verdigo::test::ranInOwnProcess())
//         return;
// When the program runs other cases too, the case runs again as a child
// process of the program with only it selected, and its result is this
// one's; a child that cannot start, or does not run the case, fails it.
#pragma once

namespace verdigo::test {

// True when the case ran in a child (its result is recorded): return then.
// False inside that child, or when this case is all the program runs.
bool ranInOwnProcess();

} // namespace verdigo::test
