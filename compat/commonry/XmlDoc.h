// The shared-functions library's XML reader: a whole document read into a
// tree of elements (tag, attributes, text, children). A self-closed element's
// tag ends in "/" ("true/"), so callers can tell <a/> from <a></a>. External
// entities and DTDs are never loaded; nesting and size are bounded, so a
// hostile file ends in an error text, never in a crash. Any thread, one
// document per thread.
#pragma once

#include "commonry_export.h"

#include <cstddef>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

struct COMMONRY_EXPORT _xml_element
{
    _xml_element() = default;
    _xml_element(const _xml_element&) = delete;
    _xml_element& operator=(const _xml_element&) = delete;
    ~_xml_element();

    // The first element of that tag at or below this one (itself included),
    // depth first; null when there is none.
    const _xml_element* FindChild(std::u16string_view name) const;
    // The attribute's value, null when the element has none of that name.
    const std::u16string* FindAttrValue(std::u16string_view name) const;

    std::u16string tag;
    std::u16string text; // character data directly inside, entities resolved
    std::vector<std::pair<std::u16string, std::u16string>> attributes;
    std::vector<std::unique_ptr<_xml_element>> children;
};

class COMMONRY_EXPORT CXMLDoc
{
public:
    // Deeper documents are refused: every walk over the tree is bounded.
    static constexpr int kMaxDepth = 256;
    static constexpr std::size_t kMaxFileBytes = std::size_t{1} << 30;

    CXMLDoc();
    ~CXMLDoc();
    CXMLDoc(const CXMLDoc&) = delete;
    CXMLDoc& operator=(const CXMLDoc&) = delete;

    // Called as each element below the top one ends, with the open elements
    // from the top one down to it (it last, its parent before it): the
    // number of its parent's last children (it included) to drop from the
    // tree at once. A caller that takes what it needs from large documents
    // as they are read keeps only the rest in memory; it reads the elements
    // and changes none.
    using ElementEnd = std::function<std::size_t(const std::vector<_xml_element*>& open)>;

    // Replaces the document; false (and an empty tree) when the file cannot
    // be read or is not well-formed XML.
    bool LoadFile(const std::filesystem::path& path, const ElementEnd& ended = {});
    bool LoadBuffer(std::string_view bytes, const ElementEnd& ended = {});

    // The top-level elements in document order (one for well-formed XML).
    const std::vector<std::unique_ptr<_xml_element>>& Nodes() const { return m_nodes; }
    // Why the last load failed, in English; empty after a good load.
    const std::string& ErrorText() const { return m_error; }

    // "&", "<", ">", '"' and "'" as entity references.
    static std::u16string EscapeEncode(std::u16string_view text);

private:
    std::vector<std::unique_ptr<_xml_element>> m_nodes;
    std::string m_error;
};
