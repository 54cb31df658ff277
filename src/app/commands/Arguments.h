#pragma once

#include "db/Database.h"
#include "declaration/NovaDeclaracao.h"
#include "io/ImportaDocumentos.h"
#include "model/Declaration.h"

#include <QString>
#include <QStringList>

#include <functional>
#include <optional>

namespace vardo {

class Session;

// Runs what a command writes, telling a refusal or a database failure in the
// program's words; false when it did not go through.
bool WritesTelling(Session& s, const std::function<void()>& write);

// The options of one run, read before the command: the program folder, the
// answer to every question, and the command with its own arguments.
struct Options {
    QString home;
    std::optional<bool> answer;
    QStringList rest;  // command and its arguments
};

// The arguments that name a declaration, each kind read by one strict parser:
// the digits of the kind and nothing else (nothing trimmed, skipped or cut),
// so "00123420 OR 1=1" is no registration number at all, not 123420-1-1.

// INSCMUN: its digits (the leading zeros may be left out: 123420 is
// 00123420), or the eight with the punctuation they are shown with,
// 001234-2-0.
std::optional<int> InscMunArg(const QString& text);
// AAAAMM, the month from 01 to 12.
std::optional<int> CompetArg(const QString& text);
// AAAA, the base year of an annual declaration.
std::optional<int> AnoArg(const QString& text);
// SEQ: 0 for the first declaration of a competence, then the complementary
// and rectifying ones.
std::optional<int> SeqArg(const QString& text);
// A bookkeeping type, 1 to 20.
std::optional<int> TipoEscArg(const QString& text);

// Each parser below reads the arguments of its command; when they are wrong
// it returns nothing and `why` tells what is wrong, for the usage message.
// The dispatch runs it before the program is opened, and the command again
// to take the values.

// The declaration a command names: INSCMUN COMPET SEQ.
std::optional<DeclarationKey> DeclarationArgs(const QString& command, const QStringList& params,
                                              QString* why);

// The bookkeeping an entry command names: INSCMUN COMPET SEQ TIPO[/OBRA].
std::optional<BookkeepingKey> BookkeepingArgs(const QStringList& params, QString* why);

// new-declaration INSCMUN AAAAMM [--type T] [--rectifying] [--without-movement].
std::optional<PedidoNovaDeclaracao> NewDeclarationArgs(const QStringList& params, QString* why);

// voucher: the declaration and, optionally, --pdf FILE.
struct VoucherRequest {
    DeclarationKey key;
    QString pdf;
};
std::optional<VoucherRequest> VoucherArgs(const QStringList& params, QString* why);

// import-documents prestados|tomados|contas FILE [--separator tab|lt] [--errors OUT]:
// the error list goes beside FILE, with the extension ".err", unless OUT is given.
struct ImportDocumentsRequest {
    ArquivoImportacao tipo = ArquivoImportacao::Prestados;
    QString arquivo;
    QChar separador = QLatin1Char('\t');
    QString erros;
};
std::optional<ImportDocumentsRequest> ImportDocumentsArgs(const QStringList& params, QString* why);

// The field separator of --separator: "tab" (the tab character) or "lt" ("<").
std::optional<QChar> SeparatorArg(const QString& text);

// INSCMUN COMPET SEQ M|A|P, the declaration a package or a sending names:
// COMPET is the competence AAAAMM of a monthly declaration (M) or an
// estimate request (P), the base year AAAA of an annual one (A).
struct RemittanceKey {
    int inscMun = 0, compet = 0, seq = 0;
    QString letra;
};

// package: the declaration, its type letter and --to DIR.
struct PackageRequest {
    RemittanceKey key;
    QString pasta;
};
std::optional<PackageRequest> PackageArgs(const QStringList& params, QString* why);

// send: one declaration, a package file or every pending one.
struct SendRequest {
    enum class Kind { Declaration, File, Pending };
    Kind kind = Kind::Declaration;
    RemittanceKey key;
    QString file;
};
std::optional<SendRequest> SendArgs(const QStringList& params, QString* why);

// backup [--to DIR]: the folder, or empty for Copias/.
std::optional<QString> BackupArgs(const QStringList& params, QString* why);

// update-tables [--file FILE]: the file, or empty for the authority's server.
std::optional<QString> UpdateTablesArgs(const QStringList& params, QString* why);

// schema-sql [--engine postgresql|sqlite]: PostgreSQL unless told.
std::optional<Engine> SchemaSqlArgs(const QStringList& params, QString* why);

// import-nfse INSCMUN COMPET SEQ [TIPO[/OBRA]] FILE|DIR: the declaration, the
// bookkeeping when one is named, and the file or folder to read.
struct NfseImportRequest {
    DeclarationKey declaration;
    std::optional<BookkeepingKey> bookkeeping;
    QString path;
};
std::optional<NfseImportRequest> ImportNfseArgs(const QStringList& params, QString* why);

}  // namespace vardo
