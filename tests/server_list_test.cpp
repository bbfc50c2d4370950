// The list behind the servers menu, fed as Avahi's browser and resolvers
// feed it: which names it offers, how long it grows, what it logs.

#include "discovery/server_list.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace vantomel {
namespace {

using Lines = std::vector<std::string>;

// The address resolved, where a test is not about addresses.
const std::string lan = "192.168.1.20";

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

// The control port of snapserver number `n`, announced as `type`.
ServiceKey controlAnnouncement(int n, const char* type = jsonRpcType) {
    return {2, 0, "Snapcast " + std::to_string(n), "local", type};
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
        EXPECT_TRUE(list.resolved(announcement(n), "studio.local", lan, 2000 + n));
    }
    // The 33rd and later ones are not resolved at all, and one line says why.
    const Lines lines = loggedBy([&] {
        for (int n = 32; n < 300; ++n) EXPECT_FALSE(list.reserve(announcement(n))) << n;
        EXPECT_FALSE(list.resolved(announcement(32), "extra.local", lan, 1704));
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
                  EXPECT_TRUE(list.resolved(announcement(400), "extra.local", lan, 1704));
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
            EXPECT_FALSE(list.resolved(announcement(n), "studio/x.local", lan, 1704));
            // A resolver reports again when a record is refreshed.
            EXPECT_FALSE(list.resolved(announcement(n), "studio/x.local", lan, 1704));
        }
        ASSERT_TRUE(list.reserve(announcement(5)));
        EXPECT_FALSE(list.resolved(announcement(5), "bad\tname.local", lan, 1704));
        EXPECT_FALSE(list.resolved(announcement(5), "bad\tname.local", lan, 1704));
        ASSERT_TRUE(list.reserve(announcement(6)));
        EXPECT_FALSE(list.resolved(announcement(6), labels({64}) + ".local", lan, 1704));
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
    const std::pair<ServiceKey, std::string> resolvedAt[] = {
        {other, "10.78.0.1"}, {v6, "fe80::1"}, {v4, "10.77.0.1"}};
    for (const auto& [key, address] : resolvedAt) {
        ASSERT_TRUE(list.reserve(key));
        list.resolved(key, "snaptest.local", address, 1704);
    }
    EXPECT_EQ(captions(list), (std::vector<std::string>{"snaptest:1704"}));
    // The address is the first interface's, and IPv4's before IPv6's on it.
    EXPECT_EQ(list.servers(),
              (std::vector<FoundServer>{{"snaptest", "1704", "snaptest:1704", "10.77.0.1"}}));

    // Gone from one interface, it is still on the others.
    list.forget(v4);
    EXPECT_EQ(list.servers(),
              (std::vector<FoundServer>{{"snaptest", "1704", "snaptest:1704", "fe80::1"}}));
    list.forget(other);
    EXPECT_EQ(captions(list), (std::vector<std::string>{"snaptest:1704"}));
    EXPECT_TRUE(list.forget(v6));
    EXPECT_EQ(captions(list), std::vector<std::string>{});
}

// A server gives its stream and its control ports the same name: each is
// an announcement of its own, and only the stream reaches the menu.
TEST(ServerList, KeepsControlPortsApartFromTheStreamOfTheSameName) {
    ServerList list;
    const ServiceKey stream = announcement(1), jsonRpc = controlAnnouncement(1),
                     control = controlAnnouncement(1, controlType);
    EXPECT_EQ(stream.type, "_snapcast._tcp");
    for (const ServiceKey& key : {stream, jsonRpc, control}) ASSERT_TRUE(list.reserve(key));
    EXPECT_TRUE(list.resolved(stream, "snaptest.local", "10.77.0.1", 1704));
    EXPECT_TRUE(list.resolved(jsonRpc, "snaptest.local", "10.77.0.1", 1705));
    EXPECT_TRUE(list.resolved(control, "snaptest.local", "10.77.0.1", 1706));
    EXPECT_FALSE(list.resolved(control, "snaptest.local", "10.77.0.1", 1706));
    EXPECT_EQ(list.servers(),
              (std::vector<FoundServer>{{"snaptest", "1704", "snaptest:1704", "10.77.0.1"}}));
    EXPECT_EQ(list.controlServices(),
              (std::vector<ControlService>{{"snaptest", "10.77.0.1", "1705"},
                                           {"snaptest", "10.77.0.1", "1706"}}));

    // One port announced under both names is listed once.
    const ServiceKey both[] = {controlAnnouncement(2), controlAnnouncement(2, controlType)};
    for (const ServiceKey& key : both) {
        ASSERT_TRUE(list.reserve(key));
        EXPECT_TRUE(list.resolved(key, "studio.local", "10.77.0.2", 1705));
    }
    EXPECT_EQ(list.controlServices(),
              (std::vector<ControlService>{{"snaptest", "10.77.0.1", "1705"},
                                           {"snaptest", "10.77.0.1", "1706"},
                                           {"studio", "10.77.0.2", "1705"}}));

    // Withdrawn, a control port goes alone.
    EXPECT_TRUE(list.forget(jsonRpc));
    EXPECT_EQ(list.servers(),
              (std::vector<FoundServer>{{"snaptest", "1704", "snaptest:1704", "10.77.0.1"}}));
    EXPECT_EQ(list.controlServices(),
              (std::vector<ControlService>{{"snaptest", "10.77.0.1", "1706"},
                                           {"studio", "10.77.0.2", "1705"}}));
    EXPECT_TRUE(list.forget(stream));
    EXPECT_EQ(list.servers(), std::vector<FoundServer>{});

    // With only control ports listed, clearing is a change.
    EXPECT_TRUE(list.clear());
    EXPECT_EQ(list.controlServices(), std::vector<ControlService>{});
    EXPECT_FALSE(list.clear());
}

// A flood of control ports neither takes the menu's room nor grows past
// its own bound; their names are checked as the servers' are.
TEST(ServerList, BoundsControlPortsOnTheirOwnAndChecksTheirNames) {
    ServerList list;
    for (int n = 0; n < 32; ++n) {
        ASSERT_TRUE(list.reserve(controlAnnouncement(n, n % 2 ? controlType : jsonRpcType))) << n;
        EXPECT_TRUE(list.resolved(controlAnnouncement(n, n % 2 ? controlType : jsonRpcType),
                                  "studio.local", "10.77.0.2", 3000 + n));
    }
    const Lines lines = loggedBy([&] {
        for (int n = 32; n < 300; ++n) {
            EXPECT_FALSE(list.reserve(controlAnnouncement(n))) << n;
            EXPECT_FALSE(list.reserve(controlAnnouncement(n, controlType))) << n;
        }
        // The menu's own room is untouched.
        for (int n = 0; n < 32; ++n) ASSERT_TRUE(list.reserve(announcement(n))) << n;
        EXPECT_FALSE(list.reserve(announcement(32)));
        // A name refused, in the room one withdrawn leaves.
        EXPECT_TRUE(list.forget(controlAnnouncement(0)));
        ASSERT_TRUE(list.reserve(controlAnnouncement(400)));
        EXPECT_FALSE(list.resolved(controlAnnouncement(400), "bad\tname.local", lan, 1705));
        EXPECT_FALSE(list.resolved(controlAnnouncement(400), "bad\tname.local", lan, 1705));
    });
    EXPECT_EQ(
        lines,
        (Lines{
            "more than 32 control ports of snapservers announced; the first ones are kept",
            "more than 32 snapservers announced; the servers menu lists the first ones",
            R"(the control port of a snapserver announced as "bad\tname.local" is left out: it holds a control character)",
        }));
    const std::vector<ControlService> listed = list.controlServices();
    ASSERT_EQ(listed.size(), 31u);
    EXPECT_EQ(listed.front(), (ControlService{"studio", "10.77.0.2", "3001"}));
    EXPECT_EQ(listed.back(), (ControlService{"studio", "10.77.0.2", "3031"}));
    EXPECT_EQ(list.servers(), std::vector<FoundServer>{}) << "still resolving";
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
                changed = list.resolved(announcement(s.n), s.host, lan, s.port);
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
