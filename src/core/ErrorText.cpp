/*
 * Turns failures into Portuguese messages for the user: file errors from a QFileDevice, SQLite
 * errors carried by a DbError, and a database server's English connection texts. Each translator
 * first looks for a known English fragment or native code, then falls back to a generic text or to
 * the engine's own words. DatabaseProblem is the core of the database path. DatabaseMessage and
 * DatabaseErrorText wrap it with a fallback text. TellRefusal runs an operation and sends a
 * Rejection or DbError it throws, through the same texts, to an Interaction.
 */
#include "ErrorText.h"

#include "Interaction.h"
#include "Rejection.h"
#include "db/Database.h"

#include <QFileDevice>
#include <QFileInfo>

#include <utility>

namespace vardo {

namespace {

// The system texts Qt passes on from the C library, as this program says them.
const std::pair<const char*, const char*> kSystemTexts[] = {
    {"No such file or directory", "arquivo não encontrado"},
    {"Permission denied", "permissão negada"},
    {"Operation not permitted", "operação não permitida"},
    {"Is a directory", "o caminho é uma pasta, não um arquivo"},
    {"Not a directory", "uma parte do caminho não é uma pasta"},
    {"No space left on device", "não há espaço livre no disco"},
    {"Disk quota exceeded", "a cota de disco foi excedida"},
    {"Read-only file system", "o disco está protegido contra gravação"},
    {"File exists", "o arquivo já existe"},
    {"File name too long", "o nome do arquivo é longo demais"},
    {"Too many open files", "arquivos abertos demais"},
    {"Input/output error", "erro de leitura ou gravação no disco"},
    {"Device or resource busy", "o arquivo está em uso"},
    {"Text file busy", "o arquivo está em uso"},
};

}  // namespace

// Three passes, most specific first: the system's own text, then what the path is on disk now,
// then Qt's error category. The first pass that recognises something decides the answer.
QString FileErrorText(const QString& path, const QFileDevice& file) {
    const QString system = file.errorString();
    // Matches a fragment anywhere in the text and ignores case, because Qt may wrap the C library
    // text in its own words. For example, "Cannot open x: Permission denied" yields "permissão
    // negada". The first table entry that matches wins.
    for (const auto& [english, portuguese] : kSystemTexts)
        if (system.contains(QLatin1String(english), Qt::CaseInsensitive))
            return QString::fromUtf8(portuguese);
    // Reached only when the system text is not in the table. The path is checked on disk because a
    // vanished file or a folder tells the user more than the error category.
    const QFileInfo info(path);
    if (!info.exists()) return QStringLiteral("arquivo não encontrado");
    if (info.isDir()) return QStringLiteral("o caminho é uma pasta, não um arquivo");
    // Categories with nothing more useful to say break out of the switch and reach the generic
    // text at the end.
    switch (file.error()) {
        case QFileDevice::ReadError:
            return QStringLiteral("erro de leitura");
        case QFileDevice::WriteError:
            return QStringLiteral("erro de gravação");
        case QFileDevice::ResourceError:
            return QStringLiteral("não há espaço livre no disco ou recursos suficientes");
        case QFileDevice::PermissionsError:
            return QStringLiteral("permissão negada");
        case QFileDevice::AbortError:
            return QStringLiteral("operação interrompida");
        case QFileDevice::TimeOutError:
            return QStringLiteral("tempo esgotado");
        case QFileDevice::RemoveError:
            return QStringLiteral("o arquivo não pôde ser removido");
        case QFileDevice::RenameError:
            return QStringLiteral("o arquivo não pôde ser renomeado");
        case QFileDevice::CopyError:
            return QStringLiteral("o arquivo não pôde ser copiado");
        case QFileDevice::PositionError:
        case QFileDevice::ResizeError:
        case QFileDevice::UnspecifiedError:
        case QFileDevice::FatalError:
        case QFileDevice::OpenError:
        case QFileDevice::NoError:
            break;
    }
    return QStringLiteral("erro do sistema de arquivos");
}

QString DatabaseProblem(const DbError& error, const QString& databaseFile) {
    // Other engines get an empty result, so callers use their own fallback. The moved-file code is
    // tested before the switch because 1032 & 0xff gives 8, which would otherwise report a
    // read-only file.
    if (error.engine() != Engine::SQLite) return {};
    // SQLITE_READONLY_DBMOVED: the file was replaced by a restore or a
    // reorganization while this connection waited for it.
    if (error.nativeCode().toInt() == 1032)
        return QStringLiteral(
                   "O banco de dados %1 foi substituído (por uma restauração ou reorganização) "
                   "enquanto esta operação aguardava; nada foi gravado. Execute-a novamente.")
            .arg(databaseFile);
    // Extended result codes carry the primary code in their low byte.
    switch (error.nativeCode().toInt() & 0xff) {
        // The switch masks to the low byte, so an extended code such as 517 reduces to 5 here (517
        // & 0xff) and gets the same advice as the primary code.
        case 5:  // SQLITE_BUSY
        case 6:  // SQLITE_LOCKED
            return QStringLiteral(
                       "O banco de dados %1 está bloqueado por outro programa (outra janela ou "
                       "outro comando do VARDODec em uso). Aguarde o fim da outra operação ou "
                       "feche o outro programa e tente novamente; nada foi gravado.")
                .arg(databaseFile);
        case 8:  // SQLITE_READONLY
            return QStringLiteral(
                       "O banco de dados %1 não pode ser gravado: o arquivo ou a sua pasta estão "
                       "protegidos contra gravação. Libere a gravação e tente novamente.")
                .arg(databaseFile);
        case 26:  // SQLITE_NOTADB
            return QStringLiteral(
                       "O arquivo %1 não é um banco de dados do VARDODec (conteúdo não "
                       "reconhecido). Ele não foi alterado; restaure uma cópia de segurança ou "
                       "remova-o para que um banco de dados novo seja criado.")
                .arg(databaseFile);
        case 11:  // SQLITE_CORRUPT
            return QStringLiteral(
                       "O banco de dados %1 está danificado. Ele não foi alterado; restaure uma "
                       "cópia de segurança antes de prosseguir.")
                .arg(databaseFile);
        case 13:  // SQLITE_FULL
            return QStringLiteral(
                       "Não há espaço livre no disco para gravar o banco de dados %1. Libere "
                       "espaço e tente novamente; o que já estava gravado não foi perdido.")
                .arg(databaseFile);
        case 10:  // SQLITE_IOERR
            return QStringLiteral(
                       "Erro de leitura ou gravação no disco ao acessar o banco de dados %1. "
                       "Verifique se o seu disco não contém erros antes de prosseguir.")
                .arg(databaseFile);
        case 14:  // SQLITE_CANTOPEN
            return QStringLiteral(
                       "Não foi possível abrir o banco de dados %1: o arquivo ou a sua pasta não "
                       "permitem o acesso.")
                .arg(databaseFile);
        // Any other code yields an empty string, which DatabaseMessage reads as "no known cause".
        default:
            return {};
    }
}

QString DatabaseMessage(const DbError& error, const QString& databaseFile,
                        const QString& fallback) {
    // An empty problem means the error is none of the causes DatabaseProblem knows; only then is
    // the caller's fallback used.
    const QString problem = DatabaseProblem(error, databaseFile);
    return problem.isEmpty() ? fallback : problem;
}

// The fallback quotes the engine's own text, so an unrecognised error still reaches the user with
// its details.
QString DatabaseErrorText(const DbError& error, const QString& databaseFile) {
    return DatabaseMessage(error, databaseFile,
                           QStringLiteral("Erro no banco de dados: %1").arg(error.engineText()));
}

// The user's words come first and the engine's text follows in parentheses, whitespace collapsed
// to one line. For example, "Connection refused\n  retry" becomes the refused-connection sentence
// followed by "(Connection refused retry)".
QString ServerErrorText(const QString& engineText) {
    // Fragments are tried in this order and the first match wins, so the broad "does not exist"
    // and "No such file or directory" are reached only when nothing above them matched.
    static const std::pair<const char*, const char*> kServerTexts[] = {
        {"timeout expired", "o servidor não respondeu a tempo"},
        {"Connection refused",
         "o servidor recusou a conexão (ele está no ar nesse endereço e "
         "porta?)"},
        {"could not translate host name", "o nome do servidor não foi encontrado"},
        {"No route to host", "o servidor não pode ser alcançado pela rede"},
        {"Network is unreachable", "a rede não está disponível"},
        {"password authentication failed", "o usuário ou a senha foram recusados"},
        {"no password supplied", "o servidor exige uma senha (PASSWORD)"},
        {"does not exist", "o banco de dados ou o usuário não existe no servidor"},
        {"No such file or directory", "o servidor não foi encontrado nesse endereço"},
    };
    for (const auto& [english, portuguese] : kServerTexts)
        if (engineText.contains(QLatin1String(english), Qt::CaseInsensitive))
            return QString::fromUtf8(portuguese) + QStringLiteral(" (") + engineText.simplified() +
                   QLatin1Char(')');
    // With no known fragment, the engine's text is returned alone, still simplified to a single
    // line.
    return engineText.simplified();
}

// Only Rejection and DbError are caught; any other exception leaves this function and goes to the
// caller.
bool TellRefusal(Interaction& ui, const std::function<void()>& operation,
                 const QString& databaseFile) {
    try {
        // True only when the operation returns normally; either caught exception ends at the false
        // below.
        operation();
        return true;
    } catch (const Rejection& r) {
        // A refusal without words follows a question the user answered No.
        if (!r.message().isEmpty()) ui.error(r.message());
    } catch (const DbError& e) {
        // A database failure uses the same cause texts as DatabaseProblem. An unknown cause falls
        // back to the engine's text after "Erro ao gravar no banco de dados".
        ui.error(DatabaseMessage(
            e, databaseFile,
            QStringLiteral("Erro ao gravar no banco de dados: %1").arg(e.engineText())));
    }
    return false;
}

}  // namespace vardo
