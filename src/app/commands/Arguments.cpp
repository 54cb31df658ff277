/*
 * Turns command-line words into typed requests. Small digit parsers check each kind of number by
 * its length and range. The per-command parsers split options from positional words, run those
 * digit parsers on the positions, and then either fill a request struct or set `why` to the usage
 * line and return nothing. Options go through IsOption and OptionValue, which accept both "--name
 * VALUE" and "--name=VALUE" and move the loop index past a separate value. A word starting with
 * "--" that is not a known option stops the parse at once with its own message. WritesTelling is
 * apart from the parsing: it runs a write and turns a Rejection or DbError into a message on the
 * session's interaction.
 */
#include "Arguments.h"

#include "ErrorText.h"
#include "Interaction.h"
#include "Rejection.h"
#include "Session.h"

#include "model/Declaration.h"

#include "rules/Validacoes.h"

#include <QDir>
#include <QFileInfo>

namespace vardo {

namespace {

// Only ASCII digits, from `least` to `most` of them.
std::optional<int> DigitsArg(const QString& text, int least, int most) {
    // The length is checked before any character, so an empty text fails whenever `least` is 1 or
    // more. Every caller here allows at most eight digits, so the value always fits in an int.
    if (text.size() < least || text.size() > most) return std::nullopt;
    int value = 0;
    for (QChar c : text) {
        // Any character outside '0'..'9' refuses the whole text. Signs, spaces and other digit
        // scripts are not skipped, so "12a" or " 12" gives nothing.
        if (c < QLatin1Char('0') || c > QLatin1Char('9')) return std::nullopt;
        // The value builds from the left: "0012" gives 0, 0, 1, then 12. Leading zeros are
        // accepted.
        value = value * 10 + (c.unicode() - u'0');
    }
    return value;
}

// The value of an option written "--name VALUE" or "--name=VALUE"; `i` is at
// the option and ends at its value. Empty when the value is missing.
QString OptionValue(const QStringList& params, int& i) {
    // With '=', the value is everything after the first '=': "--pdf=a=b" gives "a=b", and "--pdf="
    // gives empty. Without '=', the next word is taken and `i` moves onto it, so the caller's loop
    // skips it. When the option is the last word, the value is empty and `i` stays where it is.
    const QString& a = params[i];
    return a.contains(QLatin1Char('=')) ? a.section(QLatin1Char('='), 1)
           : i + 1 < params.size()      ? params[++i]
                                        : QString();
}

// The '=' in the prefix keeps a longer word such as "--tox" from matching "--to".
bool IsOption(const QString& a, QLatin1String name) {
    return a == name || a.startsWith(QString(name) + QLatin1Char('='));
}

// Exactly four positional words are needed. The letter is upper-cased first, so "m" counts as "M".
// It must equal one of the three TipoDeclaracao values.
std::optional<RemittanceKey> RemittanceArgs(const QStringList& positional) {
    if (positional.size() != 4) return std::nullopt;
    const QString letra = positional[3].toUpper();
    if (letra != TipoDeclaracao::Mensal && letra != TipoDeclaracao::Anual &&
        letra != TipoDeclaracao::Estimativa)
        return std::nullopt;
    const auto insc = InscMunArg(positional[0]);
    // The letter picks the parser for the second word. For "A", "2023" is a base year. For "M" or
    // "P", the same "2023" fails, because a competence needs six digits.
    const auto compet =
        letra == TipoDeclaracao::Anual ? AnoArg(positional[1]) : CompetArg(positional[1]);
    const auto seq = SeqArg(positional[2]);
    // All three words are parsed before this test. A bad registration, a bad competence and a bad
    // sequence all give the same empty result.
    if (!insc || !compet || !seq) return std::nullopt;
    return RemittanceKey{*insc, *compet, *seq, letra};
}

}  // namespace

// A ten-character text goes to LerInscMun, and its result is returned as it is. Any other length
// must be one to eight plain digits, so "123420" and "00123420" both give 123420.
std::optional<int> InscMunArg(const QString& text) {
    if (text.size() == 10) return LerInscMun(text);
    return DigitsArg(text, 1, 8);
}

std::optional<int> CompetArg(const QString& text) {
    const std::optional<int> compet = DigitsArg(text, 6, 6);
    // The month is the last two digits. So 202313 and 202400 are refused, and 202402 is returned
    // whole as 202402. The year part is not range-checked.
    if (!compet || *compet % 100 < 1 || *compet % 100 > 12) return std::nullopt;
    return compet;
}

// Any four digits pass, "0000" included.
std::optional<int> AnoArg(const QString& text) {
    return DigitsArg(text, 4, 4);
}

// One to three digits, so 0 to 999.
std::optional<int> SeqArg(const QString& text) {
    return DigitsArg(text, 1, 3);
}

std::optional<int> TipoEscArg(const QString& text) {
    const std::optional<int> tipo = DigitsArg(text, 1, 2);
    // "05" gives 5. "00" and "21" are refused by the range, and "123" by the length.
    if (!tipo || *tipo < 1 || *tipo > 20) return std::nullopt;
    return tipo;
}

std::optional<DeclarationKey> DeclarationArgs(const QString& command, const QStringList& params,
                                              QString* why) {
    // params.value gives an empty string past the end of the list, so a missing word fails its
    // parser instead of reading out of range. The size test below also refuses extra words.
    const auto insc = InscMunArg(params.value(0));
    const auto compet = CompetArg(params.value(1));
    const auto seq = SeqArg(params.value(2));
    if (params.size() != 3 || !insc || !compet || !seq) {
        *why = QStringLiteral("uso: %1 INSCMUN AAAAMM SEQ").arg(command);
        return std::nullopt;
    }
    return DeclarationKey{*insc, *compet, *seq};
}

std::optional<BookkeepingKey> BookkeepingArgs(const QStringList& params, QString* why) {
    const std::optional<int> insc = InscMunArg(params.value(0));
    const std::optional<int> compet = CompetArg(params.value(1));
    const std::optional<int> seq = SeqArg(params.value(2));
    // TIPO may carry "/OBRA". "7/12" gives type 7 and work 12, and "7" alone gives work 0.
    const QStringList type = params.value(3).split(QLatin1Char('/'));
    const std::optional<int> tipo = TipoEscArg(type.value(0));
    // The work of a construction bookkeeping, its sub-declaration number.
    const std::optional<int> sub = type.size() > 1 ? DigitsArg(type[1], 1, 4) : 0;
    // "7/1/2" splits into three parts and is refused by the size test.
    if (!insc || !compet || !seq || !tipo || !sub || type.size() > 2) {
        *why = QStringLiteral("uso: entry-add INSCMUN AAAAMM SEQ TIPO[/OBRA] ARQUIVO");
        return std::nullopt;
    }
    return BookkeepingKey{*insc, *compet, *seq, *tipo, *sub};
}

std::optional<PedidoNovaDeclaracao> NewDeclarationArgs(const QStringList& params, QString* why) {
    PedidoNovaDeclaracao p;
    QStringList positional;
    // Flags may come anywhere and in any order, and repeating one does no harm. Only --type takes
    // a value, and that value is checked at once with its own message.
    for (int i = 0; i < params.size(); ++i) {
        const QString& a = params[i];
        if (a == QLatin1String("--rectifying")) {
            p.retificadora = true;
        } else if (a == QLatin1String("--without-movement")) {
            p.semMovimento = true;
        } else if (IsOption(a, QLatin1String("--type"))) {
            const std::optional<int> tipo = TipoEscArg(OptionValue(params, i));
            if (!tipo) {
                *why = QStringLiteral("--type precisa de um tipo de escrituração de 1 a 20");
                return std::nullopt;
            }
            p.tipoEsc = *tipo;
        } else if (a.startsWith(QLatin1String("--"))) {
            *why = QStringLiteral("opção desconhecida: %1").arg(a);
            return std::nullopt;
        } else {
            positional << a;
        }
    }
    const std::optional<int> insc = InscMunArg(positional.value(0));
    const std::optional<int> compet = CompetArg(positional.value(1));
    if (positional.size() != 2 || !insc || !compet) {
        *why = QStringLiteral(
            "uso: new-declaration INSCMUN AAAAMM [--type T] [--rectifying] "
            "[--without-movement]");
        return std::nullopt;
    }
    p.inscMun = *insc;
    // The competence is split arithmetically: 202403 gives year 2024 and month 3.
    p.ano = *compet / 100;
    p.mes = *compet % 100;
    return p;
}

std::optional<VoucherRequest> VoucherArgs(const QStringList& params, QString* why) {
    VoucherRequest r;
    QStringList positional;
    bool pdfOk = true;
    for (int i = 0; i < params.size(); ++i) {
        const QString& a = params[i];
        if (IsOption(a, QLatin1String("--pdf"))) {
            r.pdf = OptionValue(params, i);
            // A later --pdf replaces an earlier one, and pdfOk follows the last one. "--pdf" at
            // the end or "--pdf=" leaves an empty path and fails.
            pdfOk = !r.pdf.isEmpty();
        } else if (a.startsWith(QLatin1String("--"))) {
            *why = QStringLiteral("opção desconhecida: %1").arg(a);
            return std::nullopt;
        } else {
            positional << a;
        }
    }
    QString wrong;
    // The declaration parser's own message is thrown away and replaced by the full voucher usage
    // below.
    const auto key = DeclarationArgs(QStringLiteral("voucher"), positional, &wrong);
    if (!key || !pdfOk) {
        *why =
            QStringLiteral("uso: voucher INSCMUN AAAAMM SEQ [--today AAAA-MM-DD] [--pdf ARQUIVO]");
        return std::nullopt;
    }
    r.key = *key;
    return r;
}

std::optional<PackageRequest> PackageArgs(const QStringList& params, QString* why) {
    PackageRequest r;
    QStringList positional;
    // This starts false, so the package parse fails unless a --to with a non-empty folder appears.
    bool toOk = false;
    for (int i = 0; i < params.size(); ++i) {
        const QString& a = params[i];
        if (IsOption(a, QLatin1String("--to"))) {
            r.pasta = OptionValue(params, i);
            toOk = !r.pasta.isEmpty();
        } else if (a.startsWith(QLatin1String("--"))) {
            *why = QStringLiteral("opção desconhecida: %1").arg(a);
            return std::nullopt;
        } else {
            positional << a;
        }
    }
    const auto key = RemittanceArgs(positional);
    if (!key || !toOk) {
        *why = QStringLiteral("uso: package INSCMUN COMPET SEQ M|A|P --to PASTA");
        return std::nullopt;
    }
    r.key = *key;
    return r;
}

std::optional<SendRequest> SendArgs(const QStringList& params, QString* why) {
    SendRequest r;
    // Three shapes are tried in order: the lone "--pending", then "--file" with a non-empty path
    // as two separate words, then the four-word key. Only the two-word "--file" form is accepted;
    // "--file=X" falls through to the key parser and fails. The key shape leaves `kind` at its
    // default, Declaration.
    if (params.size() == 1 && params[0] == QLatin1String("--pending")) {
        r.kind = SendRequest::Kind::Pending;
        return r;
    }
    if (params.size() == 2 && params[0] == QLatin1String("--file") && !params[1].isEmpty()) {
        r.kind = SendRequest::Kind::File;
        r.file = params[1];
        return r;
    }
    const auto key = RemittanceArgs(params);
    if (!key) {
        *why = QStringLiteral(
            "uso: send INSCMUN COMPET SEQ M|A|P | send --file PACOTE | send --pending");
        return std::nullopt;
    }
    r.key = *key;
    return r;
}

std::optional<QString> BackupArgs(const QStringList& params, QString* why) {
    // No arguments give an empty string, which stands for the default folder.
    if (params.isEmpty()) return QString();
    if (params.size() == 2 && params[0] == QLatin1String("--to")) return params[1];
    // mid(5) drops "--to=". So "--to=" alone returns an empty string, the same as giving no
    // option.
    if (params.size() == 1 && params[0].startsWith(QLatin1String("--to="))) return params[0].mid(5);
    *why = QStringLiteral("uso: backup [--to PASTA]");
    return std::nullopt;
}

std::optional<QString> UpdateTablesArgs(const QStringList& params, QString* why) {
    // No arguments give an empty string, meaning no file was named.
    if (params.isEmpty()) return QString();
    if (params.size() == 2 && params[0] == QLatin1String("--file") && !params[1].isEmpty())
        return params[1];
    *why = QStringLiteral("uso: update-tables [--file ARQUIVO]");
    return std::nullopt;
}

std::optional<QChar> SeparatorArg(const QString& text) {
    // Only these two lower-case words are accepted; "TAB" is refused.
    if (text == QLatin1String("tab")) return QLatin1Char('\t');
    if (text == QLatin1String("lt")) return QLatin1Char('<');
    return std::nullopt;
}

std::optional<ImportDocumentsRequest> ImportDocumentsArgs(const QStringList& params, QString* why) {
    ImportDocumentsRequest r;
    QStringList positional;
    bool ok = true;
    for (int i = 0; i < params.size(); ++i) {
        const QString& a = params[i];
        if (IsOption(a, QLatin1String("--separator"))) {
            const std::optional<QChar> s = SeparatorArg(OptionValue(params, i));
            // `ok` only collects failures and the loop goes on, so a later unknown option still
            // gets its own message. A refused separator leaves the tab default in place.
            ok = ok && s.has_value();
            if (s) r.separador = *s;
        } else if (IsOption(a, QLatin1String("--errors"))) {
            r.erros = OptionValue(params, i);
            ok = ok && !r.erros.isEmpty();
        } else if (a.startsWith(QLatin1String("--"))) {
            *why = QStringLiteral("opção desconhecida: %1").arg(a);
            return std::nullopt;
        } else {
            positional << a;
        }
    }
    // The first positional word picks the kind. Anything else, an empty word included, fails the
    // parse.
    const QString kind = positional.value(0);
    if (kind == QLatin1String("prestados"))
        r.tipo = ArquivoImportacao::Prestados;
    else if (kind == QLatin1String("tomados"))
        r.tipo = ArquivoImportacao::Tomados;
    else if (kind == QLatin1String("contas"))
        r.tipo = ArquivoImportacao::Contas;
    else
        ok = false;
    // Exactly the kind and one non-empty file name are needed.
    if (!ok || positional.size() != 2 || positional[1].isEmpty()) {
        *why = QStringLiteral(
            "uso: import-documents prestados|tomados|contas ARQUIVO "
            "[--separator tab|lt] [--errors ARQUIVO]");
        return std::nullopt;
    }
    r.arquivo = positional[1];
    // The default error list sits beside the input with its last extension swapped:
    // "dados/notas.txt" gives "dados/notas.err", and "a.b.txt" gives "a.b.err", because
    // completeBaseName keeps everything up to the last dot.
    if (r.erros.isEmpty()) {
        const QFileInfo f(r.arquivo);
        r.erros = f.dir().filePath(f.completeBaseName() + QStringLiteral(".err"));
    }
    return r;
}

std::optional<Engine> SchemaSqlArgs(const QStringList& params, QString* why) {
    // No arguments pick PostgreSQL.
    if (params.isEmpty()) return Engine::PostgreSQL;
    // Only the two-word "--engine NAME" form is read, and the name is lower-cased, so "SQLite"
    // works. "--engine=sqlite" leaves the name empty and is refused.
    const bool option = params.size() == 2 && params[0] == QLatin1String("--engine");
    const QString name = option ? params[1].toLower() : QString();
    if (name == QLatin1String("sqlite")) return Engine::SQLite;
    if (name == QLatin1String("postgresql")) return Engine::PostgreSQL;
    *why = QStringLiteral("uso: schema-sql [--engine postgresql|sqlite]");
    return std::nullopt;
}

bool WritesTelling(Session& s, const std::function<void()>& write) {
    // Only Rejection and DbError are caught; any other exception goes on to the caller. Both
    // caught cases show a message and return false.
    try {
        write();
        return true;
    } catch (const Rejection& r) {
        s.ui().error(r.message());
    } catch (const DbError& e) {
        // The database failure is told with the connected database's name and the engine's own
        // text.
        s.ui().error(DatabaseMessage(
            e, s.db().params().databaseName,
            QStringLiteral("Erro ao gravar no banco de dados: %1").arg(e.engineText())));
    }
    return false;
}

std::optional<NfseImportRequest> ImportNfseArgs(const QStringList& params, QString* why) {
    QString unused;
    NfseImportRequest r;
    // The word count picks the shape. Four words give a declaration and a path. Five give a
    // bookkeeping, whose key also supplies the declaration. Any other count falls to the usage
    // message. The sub-parsers' messages are thrown away into `unused`.
    if (params.size() == 4) {
        if (const auto d = DeclarationArgs(QString(), params.mid(0, 3), &unused)) {
            r.declaration = *d;
            r.path = params[3];
            return r;
        }
    } else if (params.size() == 5) {
        if (const auto b = BookkeepingArgs(params.mid(0, 4), &unused)) {
            r.declaration = b->declaration();
            r.bookkeeping = *b;
            r.path = params[4];
            return r;
        }
    }
    *why = QStringLiteral("uso: import-nfse INSCMUN AAAAMM SEQ [TIPO[/OBRA]] ARQUIVO|PASTA");
    return std::nullopt;
}

}  // namespace vardo
