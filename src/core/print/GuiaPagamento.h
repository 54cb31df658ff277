#pragma once

#include "model/Declaration.h"

#include <QDate>
#include <QString>

namespace vardo {

class Database;

// One payment voucher as it is printed: the fields of the print data set,
// named as the layout names them. Nothing of it is stored.
struct GuiaPagamento {
    int ctrInscMun = 0;
    int dcmCompet = 0;
    int dcmSeq = 0;
    int escTipoEsc = 0;
    int escNumSubDecl = 0;
    QString ValSemJuro;
    QString NomeContrib;
    QString Endereco;
    QString Complemento;
    double RecBruta = 0;
    double Aliq = 0;
    double ValImp = 0;
    double ImpTot = 0;
    QDate DataFimMes;  // pay-until date
    double ValComJuro = 0;
    QString Atividade;
    QString CodBarras;
    QString TxtCodBar1, TxtCodBar2, TxtCodBar3, TxtCodBar4;
    QString DescEscrit;
    QString DescSubDecl;
    QString CodArrecadacao;
    QString DescGuiaPag;
    QString DescInstruRec;
    QString UltDiaPag;
    QDate DtVenc;
    QString CompetPag;
    QString EndObra;
    QString TitEndObra, TitNumObra;
    QString Complementar;
    QString DiaHora;
    // The amount due in cents, which the bar code carries.
    double ValorCodBarras = 0;
    // The amount beside "VALOR A PAGAR" and "VALOR PAGO"; empty on databases
    // older than version 8.
    QString ValorRotulo;

    // The typed line, its four groups separated by one blank.
    QString LinhaDigitavel() const;
};

// The voucher of a declaration printed on a day, or why there is none.
struct VoucherResult {
    enum class Status {
        Ok,
        NaoDisponivel,       // no voucher row with a receipt
        SelicDesatualizada,  // late enough to need SELIC, and the table does not reach
        Recusada,            // the figures do not fit the codes
    };
    Status status = Status::NaoDisponivel;
    QString message;  // the program's message when there is no voucher
    GuiaPagamento guia;
    bool ok() const { return status == Status::Ok; }
};

extern const char* const kGuiaNaoDisponivel;
// The question put when the SELIC table is out of date: the vouchers on time
// may still be printed, the late ones wait for the update. Every caller
// (window and command line) puts it in these words.
extern const char* const kPerguntaSelicDesatualizada;

// True when the declaration has a voucher row and a receipt: the voucher
// command is offered only then.
bool GuiaDisponivel(Database& db, const DeclarationKey& key);
// The same for a line of the declaration list in its state: only a sent
// declaration has a voucher to print (a rectified one was replaced).
bool GuiaDisponivel(Database& db, const DeclarationKey& key, const QString& situacao);

// Computes the declaration's voucher for the day `hoje`. Reads only.
VoucherResult LoadVoucher(Database& db, const DeclarationKey& key, const QDate& hoje);

}  // namespace vardo
