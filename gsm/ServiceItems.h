// The kinds of application-port item the agent sends: each is a port item
// and the settings document it carries (Service Indication, bookmark, WAP
// settings, DRM rights), with the WSP push header of its kind in front of
// the document's WBXML.
#pragma once

#include "briefpost_export.h"
#include "gsm/AppService.h"
#include "gsm/OtaDocument.h"

namespace Briefpost {

class BRIEFPOST_EXPORT CSmOtaWapPushSi : public CSmAppService, public CWapPushSi
{
public:
    CSmOtaWapPushSi();
    explicit CSmOtaWapPushSi(const CSmAppService& received);
    CSmOtaWapPushSi(const CSmOtaWapPushSi& other) = default;
    CSmOtaWapPushSi& operator=(const CSmOtaWapPushSi& other) = default;
    CSmOtaWapPushSi& operator=(const CWapPushSi& document);
    void Reset() override;
    CSmMedia* Clone() const override { return new CSmOtaWapPushSi(*this); }
    bool EncodeAppData() override;
};

class BRIEFPOST_EXPORT CSmOtaBookmark : public CSmAppService, public CBrowserBookmark
{
public:
    CSmOtaBookmark();
    CSmOtaBookmark(const CSmOtaBookmark& other) = default;
    CSmOtaBookmark& operator=(const CSmOtaBookmark& other) = default;
    CSmOtaBookmark& operator=(const CBrowserBookmark& document);
    void Reset() override;
    CSmMedia* Clone() const override { return new CSmOtaBookmark(*this); }
    bool EncodeAppData() override;
};

class BRIEFPOST_EXPORT CSmOtaWapSetting : public CSmAppService, public CWapSetting
{
public:
    CSmOtaWapSetting();
    explicit CSmOtaWapSetting(const CSmAppService& received);
    CSmOtaWapSetting(const CSmOtaWapSetting& other) = default;
    CSmOtaWapSetting& operator=(const CSmOtaWapSetting& other) = default;
    CSmOtaWapSetting& operator=(const CWapSetting& document);
    void Reset() override;
    CSmMedia* Clone() const override { return new CSmOtaWapSetting(*this); }
    // No stored record for this kind.
    bool Load(void*) override { return false; }
    bool Save(void*) const override { return false; }
    bool EncodeAppData() override;
    bool DecodeAppData() override;
};

class BRIEFPOST_EXPORT CSmOtaWapPushDRM : public CSmAppService, public COtaXmlDoc
{
public:
    CSmOtaWapPushDRM();
    explicit CSmOtaWapPushDRM(const COtaXmlDoc& document);
    CSmOtaWapPushDRM(const CSmOtaWapPushDRM& other) = default;
    CSmOtaWapPushDRM& operator=(const CSmOtaWapPushDRM& other) = default;
    void Reset() override;
    CSmMedia* Clone() const override { return new CSmOtaWapPushDRM(*this); }
    bool EncodeAppData() override;
};

} // namespace Briefpost
