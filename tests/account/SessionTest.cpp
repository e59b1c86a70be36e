/*
 * Checks the helpers around signing in: random tokens, the text coding, the login settings kept in
 * an ini file, and the parsing of server lines. The coding and the settings are tested as round
 * trips, then against input that does not fit the format, which must give empty or default values.
 * Each settings test works in a temporary folder of its own.
 */
#include "account/Session.h"

#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <set>

TEST(SessionTokenTest, LengthAlphabetAndVariety)
{
    EXPECT_EQ(MakeSessionToken(0), "");
    std::set<std::string> seen;
    for (int i = 0; i < 50; ++i) {
        const std::string t = MakeSessionToken(32);
        ASSERT_EQ(t.size(), 32u);
        for (char c : t)
            EXPECT_TRUE((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9')) << t;
        seen.insert(t);
    }
    EXPECT_EQ(seen.size(), 50u);
}

TEST(XxeTest, EncodeDecodeRows)
{
    struct Row {
        const char *label;
        QString text;
        std::string coded; // empty: only the round trip is checked
        QString back;
    } rows[] = {
        {"empty", "", "", ""},
        {"one byte", "A", "-EE++", "A"},
        {"two bytes", "AB", "0EI6+", "AB"},
        {"three bytes", "ABC", "1EI71", "ABC"},
        {"trailing blank kept", "demo ", "", "demo "},
        {"wide character becomes ?", QString::fromUtf8("ab中"), "", "ab?"},
        {"latin-1 kept", QString::fromUtf8("é"), "", QString::fromUtf8("é")},
    };
    for (const Row &r : rows) {
        const std::string coded = XxeEncode(r.text);
        // A row without an expected coding skips this check, except the row whose text is empty:
        // there, no output is itself the expected result.
        if (!r.coded.empty() || r.text.isEmpty()) {
            EXPECT_EQ(coded, r.coded) << r.label;
        }
        EXPECT_EQ(XxeDecode(coded), r.back) << r.label;
    }
    // Long enough to make the encoder break its output into lines, which the decoder must join
    // again.
    const QString longText(100, QChar('x'));
    const std::string coded = XxeEncode(longText);
    EXPECT_NE(coded.find("\r\n"), std::string::npos);
    EXPECT_EQ(XxeDecode(coded), longText);
    EXPECT_EQ(XxeDecode("not xxe!"), "");
}

TEST(LoginSettingsTest, RoundTripKeepsNoPassword)
{
    QTemporaryDir dir;
    const QString path = dir.filePath("cfg/info.ini");
    // Nothing has been written yet, not even the cfg folder, so reading must give defaults.
    EXPECT_EQ(ReadLoginSettings(path).User, "");
    EXPECT_FALSE(ReadLoginSettings(path).SavePassword);
    TLoginSettings s;
    // The blanks at both ends must survive the trip through the file.
    s.User = " demo ";
    s.SavePassword = true;
    s.ServerIndex = 1;
    s.RiskAccepted = true;
    WriteLoginSettings(path, s);
    const TLoginSettings back = ReadLoginSettings(path);
    EXPECT_EQ(back.User, " demo ");
    EXPECT_TRUE(back.SavePassword);
    EXPECT_EQ(back.ServerIndex, 1);
    EXPECT_TRUE(back.RiskAccepted);
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    const QByteArray text = f.readAll();
    EXPECT_TRUE(text.contains("SeverIndex=1"));
    // The PW key is written with no value even though SavePassword is true; either line end is
    // accepted.
    EXPECT_TRUE(text.contains("PW=\r\n") || text.contains("PW=\n")) << text.constData();
}

TEST(LoginSettingsTest, MalformedValuesOpenTheDialogPlain)
{
    QTemporaryDir dir;
    const QString path = dir.filePath("info.ini");
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write("[LayoutInfo]\nUser=%%%\nSavePW=yes\nSeverIndex=7\nFXS=\n");
    // QFile buffers writes, so the file is closed before the reader opens it by path.
    f.close();
    const TLoginSettings s = ReadLoginSettings(path);
    EXPECT_EQ(s.User, "");
    EXPECT_FALSE(s.SavePassword);
    EXPECT_EQ(s.ServerIndex, 0);
    EXPECT_FALSE(s.RiskAccepted);
}

TEST(ServerLinesTest, SplitParseAndHosts)
{
    auto three = SplitServerLines("1.1.1.1()2.2.2.2()3.3.3.3");
    EXPECT_EQ(three[0], "1.1.1.1");
    EXPECT_EQ(three[1], "2.2.2.2");
    EXPECT_EQ(three[2], "3.3.3.3");
    // Entries past the last part can be read and are empty.
    EXPECT_EQ(three[3], "");
    auto one = SplitServerLines("1.1.1.1");
    EXPECT_EQ(one[0], "1.1.1.1");
    EXPECT_EQ(one[1], "");
    auto seven = SplitServerLines("a()b()c()d()e()f()g");
    EXPECT_EQ(seven[4], "e");

    // Without ports the defaults apply; with two, the first is UDP and the second TCP.
    const TServerLine plain = ParseServerLine("10.0.0.1");
    EXPECT_EQ(plain.Host, "10.0.0.1");
    EXPECT_EQ(plain.UdpPort, 16010);
    EXPECT_EQ(plain.TcpPort, 10051);
    const TServerLine local = ParseServerLine("127.0.0.1:40001:40002");
    EXPECT_EQ(local.Host, "127.0.0.1");
    EXPECT_EQ(local.UdpPort, 40001);
    EXPECT_EQ(local.TcpPort, 40002);

    EXPECT_EQ(FileHostForLine("example", 0), "file1.example.com");
    EXPECT_EQ(FileHostForLine("example", 1), "file2.example.com");
    // This stem is returned whole, and line index 1 adds no file2 prefix.
    EXPECT_EQ(FileHostForLine("127.0.0.1:8080", 1), "127.0.0.1:8080");
}
