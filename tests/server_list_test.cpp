// The list behind the servers menu, fed as Avahi's browser and resolvers
// feed it: which names it offers, how long it grows, what it logs.

#include "discovery/server_list.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace vantomel {
namespace {

using Lines = std::vector<std::string>;

// The lines logged while `run` ran, each without its date and time.
template <typename F>
Lines loggedBy(F run) {
    ::testing::internal::CaptureStderr();
    run();
    const std::string log = ::testing::internal::GetCapturedStderr();
    Lines lines;
    std::size_t start = 0;
    while (start < log.size()) {
        std::size_t end = log.find('\n', start);
        if (end == std::string::npos) end = log.size();
        const std::string line = log.substr(start, end - start);
        lines.push_back(line.size() > 20 ? line.substr(20) : line);  // "YYYY/MM/DD HH:MM:SS "
        start = end + 1;
    }
    return lines;
}

// An announcement of snapserver number `n`, as it comes on one interface
// and protocol.
ServiceKey announcement(int n, int interface = 2, int protocol = 0) {
    return {interface, protocol, "Snapcast " + std::to_string(n), "local"};
}

std::vector<std::string> captions(const ServerList& list) {
    std::vector<std::string> out;
    for (const FoundServer& server : list.servers()) out.push_back(server.caption);
    return out;
}

std::string labels(std::initializer_list<std::size_t> sizes) {
    std::string name;
    for (std::size_t size : sizes) {
        if (!name.empty()) name += '.';
        name += std::string(size, 'a');
    }
    return name;
}

TEST(CheckedServer, OffersOnlyNamesTheHostFieldTakes) {
    struct Case {
        std::string resolved;
        std::uint16_t port;
        bool ok;
        std::string host, caption, reason;
    };
    const std::string notAHostName = "it is not a host name";
    const std::string control = "it holds a control character";
    const Case cases[] = {
        {"snaptest.local", 1704, true, "snaptest", "snaptest:1704", ""},
        {"snaptest.local.", 1704, true, "snaptest", "snaptest:1704", ""},
        {"studio.home.arpa", 1800, true, "studio.home.arpa", "studio.home.arpa:1800", ""},
        {"living-room.local", 65535, true, "living-room", "living-room:65535", ""},
        {"local.local", 1704, true, "local", "local:1704", ""},
        // Only a last label is stripped; ".local" alone is no name.
        {"local", 1704, true, "local", "local:1704", ""},
        {".local", 1704, false, "", "", notAHostName},
        // 253 bytes once ".local" is gone; labels of 63.
        {labels({63, 63, 63, 61}) + ".local", 1704, true, labels({63, 63, 63, 61}),
         labels({63, 63, 63, 61}) + ":1704", ""},
        {labels({63, 63, 63, 62}) + ".local", 1704, false, "", "", notAHostName},
        {labels({63}) + ".local", 1704, true, labels({63}), labels({63}) + ":1704", ""},
        {labels({64}) + ".local", 1704, false, "", "", notAHostName},
        {labels({10, 64, 10}), 1704, false, "", "", notAHostName},
        {"a..b.local", 1704, false, "", "", notAHostName},
        {"", 1704, false, "", "", notAHostName},
        {"studio\tx.local", 1704, false, "", "", control},
        {"studio\n.local", 1704, false, "", "", control},
        {"studio\x7f.local", 1704, false, "", "", control},
        {std::string("stu\0dio.local", 13), 1704, false, "", "", control},
        // Names Avahi passes on that no URL's host can be.
        {"studio/x.local", 1704, false, "", "",
         R"(error parsing uri "tcp://studio/x:1704": the host "studio/x" and port "1704" read back as host "studio" and port "")"},
        {"user@studio.local", 1704, false, "", "",
         R"(error parsing uri "tcp://user@studio:1704": the host "user@studio" and port "1704" read back as host "studio" and port "1704")"},
        {"studio x.local", 1704, false, "", "",
         R"(error parsing uri "tcp://studio x:1704": leftover)"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.resolved);
        const CheckedServer checked = checkedServer(c.resolved, c.port);
        EXPECT_EQ(checked.ok, c.ok);
        EXPECT_EQ(checked.server.host, c.host);
        EXPECT_EQ(checked.server.port, c.ok ? std::to_string(c.port) : "");
        EXPECT_EQ(checked.server.caption, c.caption);
        EXPECT_EQ(checked.reason, c.reason);
    }
}

TEST(ServerList, HoldsAtMost32AnnouncementsAndSaysSoOnce) {
    ServerList list;
    for (int n = 0; n < 32; ++n) {
        ASSERT_TRUE(list.reserve(announcement(n))) << n;
        EXPECT_TRUE(list.resolved(announcement(n), "studio.local", 2000 + n));
    }
    // The 33rd and later ones are not resolved at all, and one line says why.
    const Lines lines = loggedBy([&] {
        for (int n = 32; n < 300; ++n) EXPECT_FALSE(list.reserve(announcement(n))) << n;
        EXPECT_FALSE(list.resolved(announcement(32), "extra.local", 1704));
    });
    EXPECT_EQ(lines, (Lines{"more than 32 snapservers announced; the servers menu lists the first "
                            "ones"}));
    ASSERT_EQ(list.servers().size(), 32u);
    EXPECT_EQ(list.servers().front().caption, "studio:2000");
    EXPECT_EQ(list.servers().back().caption, "studio:2031");

    // One withdrawn makes room for the next one announced, with no new line.
    EXPECT_EQ(loggedBy([&] {
                  EXPECT_TRUE(list.forget(announcement(5)));
                  EXPECT_TRUE(list.reserve(announcement(400)));
                  EXPECT_TRUE(list.resolved(announcement(400), "extra.local", 1704));
                  EXPECT_FALSE(list.reserve(announcement(401)));
              }),
              Lines{});
    EXPECT_EQ(list.servers().size(), 32u);
    EXPECT_EQ(list.servers().front().caption, "extra:1704");
    EXPECT_EQ(list.servers()[6].caption, "studio:2006") << "2005 is gone";

    // An announcement already held is not taken twice.
    EXPECT_FALSE(list.reserve(announcement(0)));
}

TEST(ServerList, LogsEachRefusedNameOnceHoweverOftenItIsAnnounced) {
    ServerList list;
    const Lines lines = loggedBy([&] {
        for (int n = 0; n < 5; ++n) {
            ASSERT_TRUE(list.reserve(announcement(n)));
            EXPECT_FALSE(list.resolved(announcement(n), "studio/x.local", 1704));
            // A resolver reports again when a record is refreshed.
            EXPECT_FALSE(list.resolved(announcement(n), "studio/x.local", 1704));
        }
        ASSERT_TRUE(list.reserve(announcement(5)));
        EXPECT_FALSE(list.resolved(announcement(5), "bad\tname.local", 1704));
        EXPECT_FALSE(list.resolved(announcement(5), "bad\tname.local", 1704));
        ASSERT_TRUE(list.reserve(announcement(6)));
        EXPECT_FALSE(list.resolved(announcement(6), labels({64}) + ".local", 1704));
    });
    EXPECT_EQ(
        lines,
        (Lines{
            R"(a snapserver announced as "studio/x.local" is left out of the servers menu: error parsing uri "tcp://studio/x:1704": the host "studio/x" and port "1704" read back as host "studio" and port "")",
            R"(a snapserver announced as "bad\tname.local" is left out of the servers menu: it holds a control character)",
            R"(a snapserver announced as ")" + labels({64}) +
                R"(.local" is left out of the servers menu: it is not a host name)",
        }));
    EXPECT_EQ(captions(list), std::vector<std::string>{});

    // A refused announcement keeps its place: taken again, it is not resolved again.
    EXPECT_FALSE(list.reserve(announcement(0)));
    // Withdrawn, it was never listed.
    EXPECT_FALSE(list.forget(announcement(0)));
}

TEST(ServerList, MergesTheSameServerAnnouncedOnEachInterfaceAndProtocol) {
    ServerList list;
    const ServiceKey v4 = announcement(1, 2, 0), v6 = announcement(1, 2, 1),
                     other = announcement(1, 3, 0);
    for (const ServiceKey& key : {v4, v6, other}) {
        ASSERT_TRUE(list.reserve(key));
        list.resolved(key, "snaptest.local", 1704);
    }
    EXPECT_EQ(captions(list), (std::vector<std::string>{"snaptest:1704"}));

    // Gone from one interface, it is still on the others.
    list.forget(v4);
    list.forget(other);
    EXPECT_EQ(captions(list), (std::vector<std::string>{"snaptest:1704"}));
    EXPECT_TRUE(list.forget(v6));
    EXPECT_EQ(captions(list), std::vector<std::string>{});
}

TEST(ServerList, ListsByHostThenPortAndFollowsEachChange) {
    ServerList list;
    struct Step {
        enum { resolve, forget, clear } what;
        int n;
        std::string host;
        std::uint16_t port;
        bool changed;
        std::vector<std::string> listed;
    };
    const Step steps[] = {
        {Step::resolve, 1, "studio.local", 1800, true, {"studio:1800"}},
        {Step::resolve, 2, "kitchen.local", 1704, true, {"kitchen:1704", "studio:1800"}},
        {Step::resolve,
         3,
         "studio.local",
         1704,
         true,
         {"kitchen:1704", "studio:1704", "studio:1800"}},
        // The same again: nothing to redraw.
        {Step::resolve,
         3,
         "studio.local",
         1704,
         false,
         {"kitchen:1704", "studio:1704", "studio:1800"}},
        // A new port for the same announcement replaces the old one.
        {Step::resolve,
         1,
         "studio.local",
         1900,
         true,
         {"kitchen:1704", "studio:1704", "studio:1900"}},
        {Step::forget, 2, "", 0, true, {"studio:1704", "studio:1900"}},
        {Step::forget, 2, "", 0, false, {"studio:1704", "studio:1900"}},
        {Step::forget, 9, "", 0, false, {"studio:1704", "studio:1900"}},
        // Not reserved: a resolver the list did not ask for is ignored.
        {Step::resolve, 9, "stray.local", 1704, false, {"studio:1704", "studio:1900"}},
        {Step::clear, 0, "", 0, true, {}},
        {Step::clear, 0, "", 0, false, {}},
    };
    int i = 0;
    for (const Step& s : steps) {
        SCOPED_TRACE("step " + std::to_string(i++));
        bool changed = false;
        switch (s.what) {
            case Step::resolve:
                if (s.n != 9) list.reserve(announcement(s.n));
                changed = list.resolved(announcement(s.n), s.host, s.port);
                break;
            case Step::forget: changed = list.forget(announcement(s.n)); break;
            case Step::clear: changed = list.clear(); break;
        }
        EXPECT_EQ(changed, s.changed);
        EXPECT_EQ(captions(list), s.listed);
    }
    // Cleared, the list takes announcements again.
    EXPECT_TRUE(list.reserve(announcement(1)));
}

}  // namespace
}  // namespace vantomel
