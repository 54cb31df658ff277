#pragma once

#include "model/Declaration.h"
#include "transmit/DialogoRecepcao.h"

#include <QByteArray>
#include <QString>

#include <QStringList>
#include <optional>

namespace vardo {

class Database;
class Interaction;
class ProgramHome;
class Settings;

// The month's NFS-e totals of a declarant as the authority's answer record
// carries them (the thirteen values of the NFSE row it fills).
struct ValoresNFSE {
    double valServPrest = 0, impProprioNFSE = 0, deducoes = 0, issRetido = 0, issRetidoTerc = 0,
           valTributMun = 0, descIncond = 0, valTotServTom = 0;
    QString ph, estimativa, regimeEspecial;  // one letter each, as sent
    double valPlanoSaude = 0, valSalaoBeleza = 0;
};

// The values cut out of F1 of the reply header by their fixed positions;
// every field trimmed, amounts with the decimal comma. Nothing, and `erro`
// says what, when the record is shorter than its 252 positions or a field is
// blank or an amount no number: a garbled answer must not be stored as
// totals of 0.
std::optional<ValoresNFSE> CortaValoresNFSE(const QByteArray& f1, QString* erro = nullptr);

// The request's key: the declarant's registration and the competence with
// the sequence 99 and the letter M, whatever the open declaration's sequence.
QString ChaveBuscaNFSE(int inscMun, int compet);

// The control lines of the request: a monthly package's, with sequence 99,
// "rcbSolicitacao=3" after the version and no voucher figures. Throws DbError.
QStringList ControlLinesNFSE(Database& db, const DeclarationKey& key);

// The server's status for a values request, with its message; the action
// is never Proxima (a request has only one declaration).
StatusRecepcao InterpretaStatusNFSE(char status, int inscMun, int compet, const Settings& settings);

// How a values request ended.
struct ResultadoBuscaNFSE {
    bool ok = false;      // the values came
    bool status = false;  // the server answered a status other than "0"
    bool versao = false;  // ... "1" or "2": the program is out of date or unverified
    bool aviso = false;   // a new notice from the authority came with the answer
    ValoresNFSE valores;
};

// Asks the reception server for the NFS-e totals of the declaration's
// declarant and competence. Every failure is told through `ui`, followed by
// the request's closing message; nothing is written to the database and the
// working folder is left empty.
ResultadoBuscaNFSE BuscaValoresNFSE(Database& db, const ProgramHome& home, const Settings& settings,
                                    Interaction& ui, const DeclarationKey& key);

}  // namespace vardo
