// The media player's library objects as its dispatch wrappers reach them: a
// media item answering its source, name, attributes and length; a playlist
// (also the list of all media) that can be appended to; the playlist array.
#pragma once

#include "media/Kantora/WMPWrappers.h"

#include <algorithm>
#include <map>
#include <memory>
#include <string>
#include <vector>

namespace tunewick::test {

// Answers by numeric id alone: the dispatch kind is ignored, so a property read and a method call
// with the same id get the same reply. An unknown id gives a default-constructed value rather than
// an error.
class FakePlaylist : public kantora::DispatchObject
{
public:
    FakePlaylist(std::string name, std::map<std::string, std::string> info = {})
        : m_name(std::move(name))
        , m_info(std::move(info))
    { }
    void add(kantora::DispatchRef media) { m_items.push_back(std::move(media)); }
    bool holds(const kantora::DispatchObject* media) const
    {
        // Compares object addresses, not names or sources: two FakeMedia made from the same source
        // are different items here.
        return std::any_of(m_items.begin(), m_items.end(), [media](const auto& item) { return item.get() == media; });
    }
    std::size_t size() const { return m_items.size(); }

    kantora::DispatchValue invoke(
        int id, kantora::DispatchKind, const std::vector<kantora::DispatchValue>& args) override
    {
        switch (id) {
        case 201:
            // Counts go out as long, the type in which case 212 reads its index.
            return static_cast<long>(m_items.size());
        case 202:
            return m_name;
        case 203: {
            // A missing argument and an unknown key both end at m_info.end(), so either is
            // answered with an empty string, not with an empty value.
            const auto it = args.empty() ? m_info.end() : m_info.find(std::get<std::string>(args[0]));
            return it == m_info.end() ? std::string() : it->second;
        }
        case 207:
            // Nothing checks for duplicates: appending the same item twice makes the count grow by
            // two.
            if (!args.empty())
                m_items.push_back(std::get<kantora::DispatchRef>(args[0]));
            return {};
        case 212: {
            // Without an argument the index becomes -1, which the range test below turns down.
            // With two items, 0 and 1 are answered, while -1 and 2 give an empty value.
            const long index = args.empty() ? -1 : std::get<long>(args[0]);
            if (index < 0 || index >= static_cast<long>(m_items.size()))
                return {};
            return m_items[static_cast<std::size_t>(index)];
        }
        default:
            return {};
        }
    }

private:
    std::string m_name;
    std::map<std::string, std::string> m_info;
    std::vector<kantora::DispatchRef> m_items;
};

class FakeMedia : public kantora::DispatchObject
{
public:
    // The default length has a fraction, so a caller that wants whole seconds has to convert it.
    FakeMedia(std::string source, std::map<std::string, std::string> info, double seconds = 200.7)
        : m_source(std::move(source))
        , m_info(std::move(info))
        , m_seconds(seconds)
    { }

    kantora::DispatchValue invoke(
        int id, kantora::DispatchKind, const std::vector<kantora::DispatchValue>& args) override
    {
        switch (id) {
        case 751:
            return m_source;
        case 757:
            return m_seconds;
        case 764:
            // Keeps what follows the last slash: "music/a.mp3" gives "a.mp3". Without a slash
            // find_last_of returns npos, and npos + 1 wraps to 0, so the whole source is the name.
            // Backslashes do not split.
            return m_source.substr(m_source.find_last_of('/') + 1);
        case 761: {
            const auto it = args.empty() ? m_info.end() : m_info.find(std::get<std::string>(args[0]));
            return it == m_info.end() ? std::string() : it->second;
        }
        case 766: {
            // A missing argument, a null reference and an object that is not a FakePlaylist all
            // leave list null, and the answer is then false.
            const auto* list = args.empty()
                ? nullptr
                : dynamic_cast<const FakePlaylist*>(std::get<kantora::DispatchRef>(args[0]).get());
            return list && list->holds(this);
        }
        default:
            return {};
        }
    }

private:
    std::string m_source;
    std::map<std::string, std::string> m_info;
    double m_seconds;
};

// Hands out its playlists by zero-based index, in the order add() received them.
class FakePlaylistArray : public kantora::DispatchObject
{
public:
    void add(kantora::DispatchRef playlist) { m_lists.push_back(std::move(playlist)); }

    kantora::DispatchValue invoke(
        int id, kantora::DispatchKind, const std::vector<kantora::DispatchValue>& args) override
    {
        if (id == 501)
            return static_cast<long>(m_lists.size());
        // A missing argument or an index out of range falls through to the empty value at the end.
        if (id == 502 && !args.empty()) {
            const long index = std::get<long>(args[0]);
            if (index >= 0 && index < static_cast<long>(m_lists.size()))
                return m_lists[static_cast<std::size_t>(index)];
        }
        return {};
    }

private:
    std::vector<kantora::DispatchRef> m_lists;
};

} // namespace tunewick::test
