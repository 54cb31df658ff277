#include "Envelope.h"

#include "ErrorText.h"
#include "ProgramHome.h"
#include "Settings.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <openssl/bio.h>
#include <openssl/cms.h>
#include <openssl/err.h>
#include <openssl/evp.h>
#include <openssl/pkcs12.h>
#include <openssl/x509.h>

#include <climits>
#include <memory>

namespace vardo {

namespace {

const char kKeyName[] = "MyKey";

template <auto Free>
struct Deleter {
    template <class T>
    void operator()(T* p) const {
        Free(p);
    }
};
using Bio = std::unique_ptr<BIO, Deleter<BIO_free_all>>;
using Cms = std::unique_ptr<CMS_ContentInfo, Deleter<CMS_ContentInfo_free>>;
using Pkcs12 = std::unique_ptr<PKCS12, Deleter<PKCS12_free>>;
using Pkey = std::unique_ptr<EVP_PKEY, Deleter<EVP_PKEY_free>>;
using Cert = std::unique_ptr<X509, Deleter<X509_free>>;
using MdContext = std::unique_ptr<EVP_MD_CTX, Deleter<EVP_MD_CTX_free>>;

void FreeCertStack(STACK_OF(X509) * certs) {
    sk_X509_pop_free(certs, X509_free);
}
using CertStack = std::unique_ptr<STACK_OF(X509), Deleter<FreeCertStack>>;

QString EmptyInput() {
    return QStringLiteral("Size for encode/decode is 0 (Zero)");
}

// OpenSSL's description of what failed. The oldest entry of the error queue is
// the cause; the later ones only say where it surfaced.
QString OpenSslText() {
    const unsigned long first = ERR_get_error();
    ERR_clear_error();
    if (first == 0) return QStringLiteral("erro desconhecido");
    if (const char* reason = ERR_reason_error_string(first)) return QString::fromUtf8(reason);
    char text[256];
    ERR_error_string_n(first, text, sizeof text);
    return QString::fromUtf8(text);
}

[[noreturn]] void Fail(const char* function, const QString& cause) {
    ERR_clear_error();
    throw EnvelopeError(QLatin1String(function) + QStringLiteral(": ") + cause);
}

[[noreturn]] void FailOpenSsl(const char* function) {
    Fail(function, OpenSslText());
}

// A key file copied over from Windows may carry its name in any case.
QString FindKeyFile(const ProgramHome& home) {
    const QString exact = home.keyFile();
    if (QFileInfo(exact).isFile()) return exact;
    const QStringList found =
        QDir(home.root()).entryList({QFileInfo(exact).fileName()}, QDir::Files);
    return found.isEmpty() ? QString() : home.path(found.first());
}

bool IsMyKey(X509* cert) {
    int length = 0;
    const unsigned char* alias = X509_alias_get0(cert, &length);
    return alias && QString::fromUtf8(reinterpret_cast<const char*>(alias), length)
                            .compare(QLatin1String(kKeyName), Qt::CaseInsensitive) == 0;
}

struct KeyPair {
    Pkey key;
    Cert cert;
};

// The certificate named "MyKey" and the private key of the key file. With
// needPrivate the key must be the certificate's own.
KeyPair LoadKey(const char* function, const ProgramHome& home, const Settings& settings,
                bool needPrivate) {
    const QString path = FindKeyFile(home);
    if (path.isEmpty()) throw EnvelopeError(ArquivoChaveAusente());
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) Fail(function, FileErrorText(path, file));
    const QByteArray bytes = file.readAll();
    const auto* der = reinterpret_cast<const unsigned char*>(bytes.constData());
    Pkcs12 p12(d2i_PKCS12(nullptr, &der, long(bytes.size())));
    if (!p12) FailOpenSsl(function);

    const QByteArray passPhrase = settings.envelopePassPhrase.toUtf8();
    EVP_PKEY* key = nullptr;
    X509* cert = nullptr;
    STACK_OF(X509)* others = nullptr;
    if (!PKCS12_parse(p12.get(), passPhrase.constData(), &key, &cert, &others))
        FailOpenSsl(function);
    KeyPair pair{Pkey(key), Cert(cert)};
    CertStack rest(others);

    // PKCS12_parse hands back the certificate of the private key apart from
    // the others; "MyKey" may be either.
    if (!pair.cert || !IsMyKey(pair.cert.get())) {
        pair.cert.reset();
        for (int i = 0; rest && i < sk_X509_num(rest.get()); ++i) {
            X509* candidate = sk_X509_value(rest.get(), i);
            if (IsMyKey(candidate)) {
                X509_up_ref(candidate);
                pair.cert.reset(candidate);
                break;
            }
        }
    }
    const QString noKey =
        QStringLiteral("o arquivo de chaves não contém a chave '%1'").arg(QLatin1String(kKeyName));
    if (!pair.cert) Fail(function, noKey);
    if (needPrivate && (!pair.key || X509_check_private_key(pair.cert.get(), pair.key.get()) != 1))
        Fail(function, noKey);
    ERR_clear_error();
    return pair;
}

// A read-only memory BIO over the bytes, without copying them.
Bio ReadBio(const char* function, const QByteArray& data) {
    if (data.size() > INT_MAX) Fail(function, QStringLiteral("dados grandes demais"));
    Bio bio(BIO_new_mem_buf(data.constData(), int(data.size())));
    if (!bio) FailOpenSsl(function);
    return bio;
}

}  // namespace

QString ResumoMD5(const QString& path) {
    const char* function = "ResumoMD5";
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        Fail(function, QStringLiteral("%1: %2").arg(QDir::toNativeSeparators(path),
                                                    FileErrorText(path, file)));
    MdContext context(EVP_MD_CTX_new());
    if (!context || !EVP_DigestInit_ex(context.get(), EVP_md5(), nullptr)) FailOpenSsl(function);
    QByteArray block(64 * 1024, Qt::Uninitialized);
    for (;;) {
        const qint64 read = file.read(block.data(), block.size());
        if (read < 0)
            Fail(function, QStringLiteral("%1: %2").arg(QDir::toNativeSeparators(path),
                                                        FileErrorText(path, file)));
        if (read == 0) break;
        if (!EVP_DigestUpdate(context.get(), block.constData(), size_t(read)))
            FailOpenSsl(function);
    }
    unsigned char digest[EVP_MAX_MD_SIZE];
    unsigned int length = 0;
    if (!EVP_DigestFinal_ex(context.get(), digest, &length)) FailOpenSsl(function);
    QString text;
    text.reserve(int(length) * 3);
    for (unsigned int i = 0; i < length; ++i) text += QString::asprintf("%3.2x", digest[i]);
    return text;
}

QByteArray EnvelopaArquivo(const QByteArray& data, const ProgramHome& home,
                           const Settings& settings) {
    const char* function = "EnvelopaArquivo";
    ERR_clear_error();
    const KeyPair pair = LoadKey(function, home, settings, false);
    if (data.isEmpty()) throw EnvelopeError(EmptyInput());

    const unsigned int flags = CMS_BINARY | CMS_PARTIAL;
    // Plain CMS EnvelopedData: AES-256-CBC content, the content key under RSA
    // (PKCS #1 v1.5 key transport). That is the form the reception server
    // opens; it reads no AuthEnvelopedData and no OAEP. A byte changed in
    // transit is caught above the envelope, by the package digest that
    // travels in the request header (ResumoMD5) and by the ZIP archive's own
    // checks on the way back.
    Cms cms(CMS_encrypt(nullptr, nullptr, EVP_aes_256_cbc(), flags));
    if (!cms) FailOpenSsl(function);
    if (!CMS_add1_recipient_cert(cms.get(), pair.cert.get(), 0)) FailOpenSsl(function);

    Bio in = ReadBio(function, data);
    if (!CMS_final(cms.get(), in.get(), nullptr, CMS_BINARY)) FailOpenSsl(function);

    // Straight into the result: no intermediate buffer of the whole envelope.
    const int size = i2d_CMS_ContentInfo(cms.get(), nullptr);
    if (size <= 0) FailOpenSsl(function);
    QByteArray envelope(size, Qt::Uninitialized);
    auto* out = reinterpret_cast<unsigned char*>(envelope.data());
    if (i2d_CMS_ContentInfo(cms.get(), &out) != size) FailOpenSsl(function);
    return envelope;
}

QByteArray AbreEnvelope(const QByteArray& envelope, const ProgramHome& home,
                        const Settings& settings) {
    const char* function = "AbreEnvelope";
    ERR_clear_error();
    if (envelope.isEmpty()) throw EnvelopeError(EmptyInput());

    Bio in = ReadBio(function, envelope);
    Cms cms(d2i_CMS_bio(in.get(), nullptr));
    if (!cms) FailOpenSsl(function);
    const KeyPair pair = LoadKey(function, home, settings, true);

    Bio out(BIO_new(BIO_s_mem()));
    if (!out) FailOpenSsl(function);
    // Given the certificate, only its own recipient entry is tried, and a
    // failure is reported instead of being answered with random bytes.
    if (!CMS_decrypt(cms.get(), pair.key.get(), pair.cert.get(), nullptr, out.get(), CMS_BINARY))
        FailOpenSsl(function);
    BUF_MEM* buffer = nullptr;
    BIO_get_mem_ptr(out.get(), &buffer);
    if (!buffer || buffer->length == 0) return {};
    return QByteArray(buffer->data, qsizetype(buffer->length));
}

QString ArquivoChaveAusente() {
    return QStringLiteral("Arquivo 'testkey.p15' não foi encontrado no diretório da aplicação.");
}

}  // namespace vardo
