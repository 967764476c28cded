// The control ids of Twinner's page (object names "c<id>"), for whoever
// finds its controls: its tests and the test probe.
#pragma once

namespace twinner {

inline constexpr int kPairList = 15130;
inline constexpr int kLogList = 15131;
inline constexpr int kAddButton = 15132;
inline constexpr int kEditButton = 15133;
inline constexpr int kDeleteButton = 15134;
inline constexpr int kSyncFoldersButton = 15135;
inline constexpr int kSyncPhotosButton = 15136;
inline constexpr int kSyncVideosButton = 15137;
inline constexpr int kSyncContactsButton = 15140;
inline constexpr int kCancelPimSyncButton = 15141;
inline constexpr int kPimSyncStage = 15142;
inline constexpr int kSyncCalendarButton = 15143;

} // namespace twinner
