#pragma once

#include <QString>
#include <QStringList>
#include <QTextStream>

#include <optional>

namespace vardo {

class Session;

// The commands that move a declarant, or a delivery receipt, between
// installations through files. Each runs on the opened program with
// arguments the dispatch has checked.

// export-declarant INSCMUN --to DIR [--delete]: the file is
// DIR/Contribuinte_INSCMUN.zip (INSCMUN with its eight digits).
struct ExportDeclarantRequest {
    int inscMun = 0;
    QString pasta;
    bool excluir = false;
};
std::optional<ExportDeclarantRequest> ExportDeclarantArgs(const QStringList& params, QString* why);
int ExportDeclarant(Session& s, const QStringList& params, QTextStream& out);

// import-declarant FILE.
int ImportDeclarant(Session& s, const QStringList& params, QTextStream& out);

// export-receipt INSCMUN AAAAMM SEQ --to DIR: the file is
// DIR/Recibo_INSCMUN_AAAAMM_SEQ.zip.
struct ExportReceiptRequest {
    int inscMun = 0, compet = 0, seq = 0;
    QString pasta;
};
std::optional<ExportReceiptRequest> ExportReceiptArgs(const QStringList& params, QString* why);
int ExportReceipt(Session& s, const QStringList& params, QTextStream& out);

// import-receipt FILE.
int ImportReceipt(Session& s, const QStringList& params, QTextStream& out);

}  // namespace vardo
