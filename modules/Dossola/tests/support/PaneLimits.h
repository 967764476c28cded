// The phone limits the pane tests start from: files up to 1 MiB, names of
// 64 characters, paths of 255, no per-area tables, and a folder cache the
// engine has not changed.
#pragma once

namespace dossola::test {

void PublishPaneLimits();

} // namespace dossola::test
