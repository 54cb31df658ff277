/*
 * Tests the envelope functions: EnvelopaArquivo encrypts bytes with the key file in the program
 * folder and the pass phrase from the settings, AbreEnvelope opens the result, and ResumoMD5
 * writes a file's digest as text. The suite makes three key files once, and each test copies one
 * into its own program folder with installKey before it calls the functions. Failures come back as
 * EnvelopeError messages, which ErrorOf captures. Some tests hand the envelopes to the openssl
 * command to check their CMS structure and to open envelopes that openssl wrote.
 */
#include "TestHome.h"

#include "ProgramHome.h"
#include "Settings.h"
#include "transmit/Envelope.h"
#include "transmit/Zip.h"

#include <QCryptographicHash>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <memory>

using namespace vardo;
using vardo::test::FileBytes;
using vardo::test::TestHome;

namespace {

// The phrase holds a non-ASCII letter and a blank. The same value goes to the key script, into the
// settings file as UTF-8, and to openssl through pass.txt.
const QString kPassPhrase = QStringLiteral("Sênha 1234");

// Runs a bash command line; false (with its output in the failure) when it fails.
bool RunShell(const QString& command) {
    QProcess p;
    // Merging stderr into stdout lets readAll show openssl's or the script's complaints in the
    // failure.
    p.setProcessChannelMode(QProcess::MergedChannels);
    p.start(QStringLiteral("bash"), {QStringLiteral("-c"), command});
    // A timeout after 120000 ms, a crash or a nonzero exit code all count as failure. ADD_FAILURE
    // does not stop the test, so callers wrap the call in ASSERT_TRUE.
    if (!p.waitForFinished(120000) || p.exitStatus() != QProcess::NormalExit || p.exitCode() != 0) {
        ADD_FAILURE() << command.toStdString() << "\n" << p.readAll().toStdString();
        return false;
    }
    return true;
}

// Wraps the text in bash single quotes and turns each embedded quote into '\'' (close, escaped
// quote, reopen), so it's becomes 'it'\''s'. An empty string becomes '', which still passes an
// empty argument.
QString Quoted(const QString& s) {
    QString q = s;
    q.replace(QLatin1Char('\''), QStringLiteral("'\\''"));
    return QLatin1Char('\'') + q + QLatin1Char('\'');
}

// Bytes that do not repeat in any short period, so a copy or a cut shows.
QByteArray Pattern(qsizetype size) {
    // Uses an xorshift generator (shifts 13, 17, 5) and keeps the low byte of each state. The
    // start state must be nonzero, or every byte would be zero. The output is deterministic, so
    // two calls with the same size give equal bytes.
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

// Returns an empty string when the call returns normally. Exceptions other than EnvelopeError
// propagate and fail the test.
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
    // Runs the key script once per folder, passing the folder and the pass phrase; an empty phrase
    // gives an unprotected key. An ASSERT inside the loop ends the set-up at the first failure.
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

    // The old file is removed first because QFile::copy does not overwrite an existing file.
    void installKey(const char* which, const TestHome& home) {
        QFile::remove(home.home().keyFile());
        ASSERT_TRUE(QFile::copy(keyDir(which) + "/TestKey.p15", home.home().keyFile()));
    }

    // Shared by every test of the suite, while home and settings are fresh for each test.
    static inline std::unique_ptr<QTemporaryDir> s_keys;
    TestHome home;
    Settings settings;
};

// Each byte is written as a blank plus two lowercase hex digits, so 16 bytes give 48 characters.
// The two expected strings are the standard MD5 of "abc" and of empty input.
TEST_F(EnvelopeTest, ResumoMD5GivesEachByteAsBlankAndTwoHexDigits) {
    home.writeFile("abc.txt", "abc");
    EXPECT_EQ(ResumoMD5(home.home().path("abc.txt")),
              " 90 01 50 98 3c d2 4f b0 d6 96 3f 7d 28 e1 7f 72");
    home.writeFile("empty.txt", "");
    EXPECT_EQ(ResumoMD5(home.home().path("empty.txt")),
              " d4 1d 8c d9 8f 00 b2 04 e9 80 09 98 ec f8 42 7e");

    // A file of several read blocks with a short last one, against Qt's digest.
    const QByteArray big = Pattern(3 * 65536 + 1000);
    // 3 * 65536 + 1000 = 197608 bytes.
    home.writeFile("big.bin", big);
    const QString digest = ResumoMD5(home.home().path("big.bin"));
    ASSERT_EQ(digest.size(), 48);
    QString expected;
    // rightJustified pads a byte such as 0x0a to "0a".
    for (const char byte : QCryptographicHash::hash(big, QCryptographicHash::Md5))
        expected += QLatin1Char(' ') + QString::number(quint8(byte), 16).rightJustified(2, '0');
    EXPECT_EQ(digest, expected);

    // A missing file is reported through EnvelopeError with the function's name as prefix.
    EXPECT_TRUE(
        ErrorOf([&] { ResumoMD5(home.home().path("missing.ctl")); }).startsWith("ResumoMD5: "));
}

TEST_F(EnvelopeTest, RoundTripWithAndWithoutPassPhrase) {
    for (const auto& [key, pass] : {std::pair{"plain", QString()}, {"secret", kPassPhrase}}) {
        SCOPED_TRACE(key);
        installKey(key, home);
        settings.envelopePassPhrase = pass;
        // Covers one byte, 28672 bytes and 3 MiB plus 7, each with and without a pass phrase.
        for (const qsizetype size : {1, 28672, 3 * 1024 * 1024 + 7}) {
            SCOPED_TRACE(size);
            const QByteArray data = Pattern(size);
            const QByteArray envelope = EnvelopaArquivo(data, home.home(), settings);
            // A 1-byte input could occur in the envelope by chance, so only inputs of at least 64
            // bytes are checked for not appearing in clear.
            if (size >= 64) {
                EXPECT_FALSE(envelope.contains(data.left(64)));
            }
            EXPECT_EQ(AbreEnvelope(envelope, home.home(), settings), data);
        }
    }
}

// 50 MiB is 52428800 bytes. Comparing with == inside EXPECT_TRUE keeps gtest from printing both
// arrays on a mismatch.
TEST_F(EnvelopeTest, FiftyMegabytesRoundTrip) {
    installKey("plain", home);
    const QByteArray data = Pattern(50 * 1024 * 1024);
    const QByteArray envelope = EnvelopaArquivo(data, home.home(), settings);
    EXPECT_GT(envelope.size(), data.size());
    EXPECT_TRUE(AbreEnvelope(envelope, home.home(), settings) == data);
}

TEST_F(EnvelopeTest, PassPhraseComesFromTheSettingsFile) {
    installKey("secret", home);
    // The phrase is read from key Senha in section [Envelope], while a default Settings carries
    // none.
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
    // The key file is checked before the input, so empty input without a key gives the key
    // message.
    EXPECT_EQ(ErrorOf([&] { EnvelopaArquivo("x", home.home(), settings); }), missing);
    EXPECT_EQ(ErrorOf([&] { EnvelopaArquivo({}, home.home(), settings); }), missing);

    const QString empty = QStringLiteral("Size for encode/decode is 0 (Zero)");
    // AbreEnvelope checks the size first, so it reports empty input even without a key file.
    EXPECT_EQ(ErrorOf([&] { AbreEnvelope({}, home.home(), settings); }), empty);
    installKey("plain", home);
    EXPECT_EQ(ErrorOf([&] { EnvelopaArquivo({}, home.home(), settings); }), empty);

    // A key file copied from Windows in lower case is still the key file.
    const QByteArray envelope = EnvelopaArquivo("abc", home.home(), settings);
    // The envelope still opens after the key file is renamed in lower case, so the key file is
    // found regardless of letter case.
    ASSERT_TRUE(QFile::rename(home.home().keyFile(), home.home().path("testkey.p15")));
    EXPECT_EQ(AbreEnvelope(envelope, home.home(), settings), "abc");
    // With the file gone, the message names the lower-case file name.
    ASSERT_TRUE(QFile::remove(home.home().path("testkey.p15")));
    EXPECT_EQ(ErrorOf([&] { AbreEnvelope(envelope, home.home(), settings); }), missing);
}

TEST_F(EnvelopeTest, WrongPassPhraseNamesTheCallAndOpenSslsReason) {
    installKey("secret", home);
    settings.envelopePassPhrase = kPassPhrase;
    const QByteArray envelope = EnvelopaArquivo("conteúdo", home.home(), settings);
    settings.envelopePassPhrase = "errada";
    // Opening the PKCS#12 key with the wrong phrase fails its MAC check. Both functions read the
    // key, so both report OpenSSL's reason behind their own name.
    EXPECT_EQ(ErrorOf([&] { AbreEnvelope(envelope, home.home(), settings); }),
              "AbreEnvelope: mac verify failure");
    EXPECT_EQ(ErrorOf([&] { EnvelopaArquivo("x", home.home(), settings); }),
              "EnvelopaArquivo: mac verify failure");
}

TEST_F(EnvelopeTest, DamagedOrForeignEnvelopesAreRefusedWhole) {
    installKey("stranger", home);
    // The stranger key makes an envelope addressed to a different recipient.
    const QByteArray foreign = EnvelopaArquivo(Pattern(5000), home.home(), settings);
    installKey("plain", home);
    const QByteArray good = EnvelopaArquivo(Pattern(5000), home.home(), settings);
    ASSERT_EQ(AbreEnvelope(good, home.home(), settings), Pattern(5000));

    const struct {
        const char* name;
        QByteArray bytes;
    } cases[] = {
        {"for another key", foreign},       {"half of it", good.left(good.size() / 2)},
        {"last byte cut", good.chopped(1)}, {"not an envelope", Pattern(3000)},
        {"plain text", "arquivo.zip"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const QString error = ErrorOf([&] { AbreEnvelope(c.bytes, home.home(), settings); });
        EXPECT_TRUE(error.startsWith("AbreEnvelope: ")) << error.toStdString();
        // The message must carry a reason after the prefix, not the prefix alone.
        EXPECT_GT(error.size(), QString("AbreEnvelope: ").size());
    }
}

// The envelope the server reads carries no authentication of its own: a
// byte changed in it is caught by the digest of the package and by the
// archive's checks, never handed on as the package.
TEST_F(EnvelopeTest, AChangedEnvelopeIsCaughtByTheDigestAndTheArchive) {
    installKey("plain", home);
    // The hex text of 20000 bytes is 40000 characters, so the archive is large enough for a flip
    // in its middle.
    home.writeFile("Temp/Recibo.txt", Pattern(20000).toHex());
    home.writeFile("Temp/Recibo.sch", "[Recibo]\r\nFILETYPE = VARYING\r\n");
    const QString zip = home.home().path("Recibo.zip");
    ASSERT_TRUE(ZipFiles({home.home().temp() + "/Recibo.txt", home.home().temp() + "/Recibo.sch"},
                         zip, true));
    const QByteArray archive = FileBytes(zip);
    const QString digest = ResumoMD5(zip);
    const QByteArray good = EnvelopaArquivo(archive, home.home(), settings);

    // The content key travels RSA-encrypted in a 256-byte octet string; the
    // encrypted archive closes the envelope.
    const qsizetype wrappedKey = good.indexOf(QByteArray("\x04\x82\x01\x00", 4));
    // The header cannot be the envelope's first byte, so a result above 0 means it was found.
    ASSERT_GT(wrappedKey, 0);
    // The cases flip a bit 100 bytes into the wrapped key, one in the middle of the encrypted
    // archive, and one 20 bytes before the end.
    const struct {
        const char* name;
        qsizetype at;
    } cases[] = {
        {"content key altered", wrappedKey + 100},
        {"content byte flipped", good.size() - archive.size() / 2},
        {"byte of the last block flipped", good.size() - 20},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        QByteArray bad = good;
        // XOR with 0x01 flips the lowest bit of a single byte.
        bad[c.at] = char(bad[c.at] ^ 0x01);
        QByteArray opened;
        // Either outcome passes: a refusal with the prefix, or opened bytes that the digest and
        // the archive must then reject.
        try {
            opened = AbreEnvelope(bad, home.home(), settings);
        } catch (const EnvelopeError& e) {
            EXPECT_TRUE(e.message().startsWith("AbreEnvelope: ")) << e.message().toStdString();
            continue;
        }
        home.writeFile("aberto.zip", opened);
        EXPECT_NE(ResumoMD5(home.home().path("aberto.zip")), digest);
        const ArchiveResult x =
            ExtractArchive(home.home().path("aberto.zip"), home.home().path("extraido"));
        // Extraction must fail and leave no extracted Recibo.txt behind.
        EXPECT_FALSE(x.ok);
        EXPECT_FALSE(QFileInfo::exists(home.home().path("extraido/Recibo.txt")));
    }
}

// The reception server reads CMS EnvelopedData with RSA key transport, as
// an independent reader (the openssl command) shows it; what other programs
// send, in either form, opens.
TEST_F(EnvelopeTest, WritesEnvelopedDataAndOpensBothForms) {
    installKey("secret", home);
    settings.envelopePassPhrase = kPassPhrase;
    const QString dir = home.root();
    home.writeFile("pass.txt", (kPassPhrase + "\n").toUtf8());
    // Exports the key and certificate without encryption (-nodes) into key.pem, which later serves
    // as both -inkey and -recip.
    ASSERT_TRUE(
        RunShell(QStringLiteral("cd %1 && openssl pkcs12 -in TestKey.p15 -passin file:pass.txt "
                                "-nodes -out key.pem 2>/dev/null")
                     .arg(Quoted(dir))));

    const QByteArray data = Pattern(100000);
    // The structure is checked for EnvelopedData, RSA key transport, AES-256-CBC, and no OAEP
    // padding.
    home.writeFile("ours.der", EnvelopaArquivo(data, home.home(), settings));
    ASSERT_TRUE(
        RunShell(QStringLiteral("cd %1 && openssl cms -cmsout -print -inform DER -in ours.der "
                                "-out ours.txt")
                     .arg(Quoted(dir))));
    const QByteArray structure = FileBytes(dir + "/ours.txt");
    EXPECT_TRUE(structure.contains("contentType: pkcs7-envelopedData"))
        << structure.left(400).toStdString();
    EXPECT_TRUE(structure.contains("algorithm: rsaEncryption"))
        << structure.left(800).toStdString();
    EXPECT_TRUE(structure.contains("algorithm: aes-256-cbc")) << structure.left(800).toStdString();
    EXPECT_FALSE(structure.contains("Oaep")) << structure.left(800).toStdString();
    // openssl must decrypt the envelope back to the original bytes with only the exported key.
    ASSERT_TRUE(
        RunShell(QStringLiteral("cd %1 && openssl cms -decrypt -binary -inform DER -in ours.der "
                                "-inkey key.pem -recip key.pem -out ours.bin")
                     .arg(Quoted(dir))));
    EXPECT_TRUE(FileBytes(dir + "/ours.bin") == data);

    // openssl writes one envelope with AES-256-CBC and plain RSA, and one AuthEnvelopedData with
    // AES-256-GCM and RSA-OAEP. AbreEnvelope must open both.
    home.writeFile("data.bin", data);
    const struct {
        const char* form;
        const char* options;
    } theirs[] = {
        {"EnvelopedData", "-aes256 -recip key.pem"},
        {"AuthEnvelopedData", "-aes-256-gcm -recip key.pem -keyopt rsa_padding_mode:oaep"},
    };
    for (const auto& t : theirs) {
        SCOPED_TRACE(t.form);
        ASSERT_TRUE(RunShell(QStringLiteral("cd %1 && openssl cms -encrypt -binary -outform DER "
                                            "-in data.bin -out theirs.der %2")
                                 .arg(Quoted(dir), QLatin1String(t.options))));
        EXPECT_TRUE(AbreEnvelope(FileBytes(dir + "/theirs.der"), home.home(), settings) == data);
    }
}

}  // namespace
