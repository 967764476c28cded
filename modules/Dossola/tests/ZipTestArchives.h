// The zip archive maker of the zip reader's tests, and the scratch folder,
// under the names the file manager's cases use.
#pragma once

#include "modules/Zipkit/tests/support/ZipArchiveMaker.h"

namespace dossola::test {

using zipkit::test::ExtendedTimeExtra;
using zipkit::test::MakeZip;
using zipkit::test::ScratchFolder;
using zipkit::test::ZipTestEntry;

} // namespace dossola::test
