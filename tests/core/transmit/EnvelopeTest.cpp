#include "TestHome.h"

#include "ProgramHome.h"
#include "Settings.h"
#include "transmit/Envelope.h"

#include <QCryptographicHash>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <memory>

using namespace vardo;
using vardo::test::FileBytes;
using vardo::test::TestHome;

namespace {

const QString kPassPhrase = QStringLiteral("Sênha 1234");

// Runs a bash command line; false (with its output in the failure) when it fails.
bool RunShell(const QString& command) {
    QProcess p;
    p.setProcessChannelMode(QProcess::MergedChannels);
    p.start(QStringLiteral("bash"), {QStringLiteral("-c"), command});
    if (!p.waitForFinished(120000) || p.exitStatus() != QProcess::NormalExit || p.exitCode() != 0) {
        ADD_FAILURE() << command.toStdString() << "\n" << p.readAll().toStdString();
        return false;
    }
    return true;
}

QString Quoted(const QString& s) {
    QString q = s;
    q.replace(QLatin1Char('\''), QStringLiteral("'\\''"));
    return QLatin1Char('\'') + q + QLatin1Char('\'');
}

// Bytes that do not repeat in any short period, so a copy or a cut shows.
QByteArray Pattern(qsizetype size) {
    QByteArray bytes(size, Qt::Uninitialized);
    quint32 x = 2463534242u;
    for (qsizetype i = 0; i < size; ++i) {
        x ^= x << 13;
        x ^= x >> 17;
        x ^= x << 5;
        bytes[i] = char(x);
    }
    return bytes;
}

QString ErrorOf(const std::function<void()>& call) {
    try {
        call();
    } catch (const EnvelopeError& e) {
        return e.message();
    }
    return {};
}

// Key files are slow to make: one with and one without a pass phrase (and a
// stranger's) for the whole suite, each copied into a test's program folder.
class EnvelopeTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        s_keys = std::make_unique<QTemporaryDir>();
        const QString script = QStringLiteral(VARDO_MAKE_TEST_KEY);
        for (const auto& [dir, pass] :
             {std::pair{"plain", QString()}, {"secret", kPassPhrase}, {"stranger", QString()}})
            ASSERT_TRUE(RunShell(QStringLiteral("%1 %2 %3 >/dev/null")
                                     .arg(Quoted(script), Quoted(keyDir(dir)), Quoted(pass))));
    }
    static void TearDownTestSuite() { s_keys.reset(); }
    static QString keyDir(const char* which) {
        return s_keys->path() + QLatin1Char('/') + QLatin1String(which);
    }

    void installKey(const char* which, const TestHome& home) {
        QFile::remove(home.home().keyFile());
        ASSERT_TRUE(QFile::copy(keyDir(which) + "/TestKey.p15", home.home().keyFile()));
    }

    static inline std::unique_ptr<QTemporaryDir> s_keys;
    TestHome home;
    Settings settings;
};

TEST_F(EnvelopeTest, ResumoMD5GivesEachByteAsBlankAndTwoHexDigits) {
    home.writeFile("abc.txt", "abc");
    EXPECT_EQ(ResumoMD5(home.home().path("abc.txt")),
              " 90 01 50 98 3c d2 4f b0 d6 96 3f 7d 28 e1 7f 72");
    home.writeFile("empty.txt", "");
    EXPECT_EQ(ResumoMD5(home.home().path("empty.txt")),
              " d4 1d 8c d9 8f 00 b2 04 e9 80 09 98 ec f8 42 7e");

    // A file of several read blocks with a short last one, against Qt's digest.
    const QByteArray big = Pattern(3 * 65536 + 1000);
    home.writeFile("big.bin", big);
    const QString digest = ResumoMD5(home.home().path("big.bin"));
    ASSERT_EQ(digest.size(), 48);
    QString expected;
    for (const char byte : QCryptographicHash::hash(big, QCryptographicHash::Md5))
        expected += QLatin1Char(' ') + QString::number(quint8(byte), 16).rightJustified(2, '0');
    EXPECT_EQ(digest, expected);

    EXPECT_TRUE(
        ErrorOf([&] { ResumoMD5(home.home().path("missing.ctl")); }).startsWith("ResumoMD5: "));
}

TEST_F(EnvelopeTest, RoundTripWithAndWithoutPassPhrase) {
    for (const auto& [key, pass] : {std::pair{"plain", QString()}, {"secret", kPassPhrase}}) {
        SCOPED_TRACE(key);
        installKey(key, home);
        settings.envelopePassPhrase = pass;
        for (const qsizetype size : {1, 28672, 3 * 1024 * 1024 + 7}) {
            SCOPED_TRACE(size);
            const QByteArray data = Pattern(size);
            const QByteArray envelope = EnvelopaArquivo(data, home.home(), settings);
            if (size >= 64) {
                EXPECT_FALSE(envelope.contains(data.left(64)));
            }
            EXPECT_EQ(AbreEnvelope(envelope, home.home(), settings), data);
        }
    }
}

TEST_F(EnvelopeTest, FiftyMegabytesRoundTrip) {
    installKey("plain", home);
    const QByteArray data = Pattern(50 * 1024 * 1024);
    const QByteArray envelope = EnvelopaArquivo(data, home.home(), settings);
    EXPECT_GT(envelope.size(), data.size());
    EXPECT_TRUE(AbreEnvelope(envelope, home.home(), settings) == data);
}

TEST_F(EnvelopeTest, PassPhraseComesFromTheSettingsFile) {
    installKey("secret", home);
    home.writeFile("vardodec.ini", ("[Envelope]\nSenha=" + kPassPhrase + "\n").toUtf8());
    QString why;
    const auto loaded = Settings::load(home.home().settingsIni(), &why);
    ASSERT_TRUE(loaded) << why.toStdString();
    EXPECT_EQ(loaded->envelopePassPhrase, kPassPhrase);
    EXPECT_EQ(Settings().envelopePassPhrase, QString());
    const QByteArray envelope = EnvelopaArquivo("x", home.home(), *loaded);
    EXPECT_EQ(AbreEnvelope(envelope, home.home(), *loaded), "x");
}

TEST_F(EnvelopeTest, MissingKeyFileAndEmptyInputGiveTheirMessages) {
    const QString missing =
        QStringLiteral("Arquivo 'testkey.p15' não foi encontrado no diretório da aplicação.");
    EXPECT_EQ(ErrorOf([&] { EnvelopaArquivo("x", home.home(), settings); }), missing);
    EXPECT_EQ(ErrorOf([&] { EnvelopaArquivo({}, home.home(), settings); }), missing);

    const QString empty = QStringLiteral("Size for encode/decode is 0 (Zero)");
    EXPECT_EQ(ErrorOf([&] { AbreEnvelope({}, home.home(), settings); }), empty);
    installKey("plain", home);
    EXPECT_EQ(ErrorOf([&] { EnvelopaArquivo({}, home.home(), settings); }), empty);

    // A key file copied from Windows in lower case is still the key file.
    const QByteArray envelope = EnvelopaArquivo("abc", home.home(), settings);
    ASSERT_TRUE(QFile::rename(home.home().keyFile(), home.home().path("testkey.p15")));
    EXPECT_EQ(AbreEnvelope(envelope, home.home(), settings), "abc");
    ASSERT_TRUE(QFile::remove(home.home().path("testkey.p15")));
    EXPECT_EQ(ErrorOf([&] { AbreEnvelope(envelope, home.home(), settings); }), missing);
}

TEST_F(EnvelopeTest, WrongPassPhraseNamesTheCallAndOpenSslsReason) {
    installKey("secret", home);
    settings.envelopePassPhrase = kPassPhrase;
    const QByteArray envelope = EnvelopaArquivo("conteúdo", home.home(), settings);
    settings.envelopePassPhrase = "errada";
    EXPECT_EQ(ErrorOf([&] { AbreEnvelope(envelope, home.home(), settings); }),
              "AbreEnvelope: mac verify failure");
    EXPECT_EQ(ErrorOf([&] { EnvelopaArquivo("x", home.home(), settings); }),
              "EnvelopaArquivo: mac verify failure");
}

TEST_F(EnvelopeTest, DamagedOrForeignEnvelopesAreRefusedWhole) {
    installKey("stranger", home);
    const QByteArray foreign = EnvelopaArquivo(Pattern(5000), home.home(), settings);
    installKey("plain", home);
    const QByteArray good = EnvelopaArquivo(Pattern(5000), home.home(), settings);
    ASSERT_EQ(AbreEnvelope(good, home.home(), settings), Pattern(5000));

    // The content key travels RSA-encrypted in a 256-byte octet string.
    const qsizetype wrappedKey = good.indexOf(QByteArray("\x04\x82\x01\x00", 4));
    ASSERT_GT(wrappedKey, 0);
    QByteArray badKey = good;
    badKey[wrappedKey + 100] = char(badKey[wrappedKey + 100] ^ 0x01);
    // One bit of the encrypted content itself (the authentication tag, 16
    // bytes, closes the envelope).
    QByteArray badContent = good;
    const qsizetype inContent = good.size() - 16 - 2500;
    badContent[inContent] = char(badContent[inContent] ^ 0x01);

    const struct {
        const char* name;
        QByteArray bytes;
    } cases[] = {
        {"for another key", foreign},         {"half of it", good.left(good.size() / 2)},
        {"last byte cut", good.chopped(1)},   {"content key altered", badKey},
        {"not an envelope", Pattern(3000)},   {"plain text", "arquivo.zip"},
        {"content byte flipped", badContent},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const QString error = ErrorOf([&] { AbreEnvelope(c.bytes, home.home(), settings); });
        EXPECT_TRUE(error.startsWith("AbreEnvelope: ")) << error.toStdString();
        EXPECT_GT(error.size(), QString("AbreEnvelope: ").size());
    }
}

// Other CMS implementations open the program's envelopes and the program
// opens theirs.
TEST_F(EnvelopeTest, OpensAndIsOpenedByTheOpensslCommand) {
    installKey("secret", home);
    settings.envelopePassPhrase = kPassPhrase;
    const QString dir = home.root();
    home.writeFile("pass.txt", (kPassPhrase + "\n").toUtf8());
    ASSERT_TRUE(
        RunShell(QStringLiteral("cd %1 && openssl pkcs12 -in TestKey.p15 -passin file:pass.txt "
                                "-nodes -out key.pem 2>/dev/null")
                     .arg(Quoted(dir))));

    const QByteArray data = Pattern(100000);
    home.writeFile("ours.der", EnvelopaArquivo(data, home.home(), settings));
    ASSERT_TRUE(
        RunShell(QStringLiteral("cd %1 && openssl cms -decrypt -binary -inform DER -in ours.der "
                                "-inkey key.pem -recip key.pem -out ours.bin")
                     .arg(Quoted(dir))));
    EXPECT_TRUE(FileBytes(dir + "/ours.bin") == data);

    home.writeFile("data.bin", data);
    ASSERT_TRUE(
        RunShell(QStringLiteral("cd %1 && openssl cms -encrypt -binary -aes256 -outform DER "
                                "-in data.bin -out theirs.der key.pem")
                     .arg(Quoted(dir))));
    EXPECT_TRUE(AbreEnvelope(FileBytes(dir + "/theirs.der"), home.home(), settings) == data);
}

}  // namespace
