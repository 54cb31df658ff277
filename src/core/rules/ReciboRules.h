#pragma once

#include "Rejection.h"

#include <QString>
#include <QtGlobal>

namespace vardo {

class TextRecord;

// The key of a receipt in table Recibo: the declaration it is for.
struct ChaveRecibo {
    qint64 inscMun = 0;
    QString tipo;  // "M", "A" or "P": the type letter of the remittance
    qint64 compet = 0;
    qint64 seq = 0;
    bool operator==(const ChaveRecibo&) const = default;
};

// A receipt that names another declaration than the one sent; the message
// names both.
class ReciboDeOutraDeclaracao : public Rejection {
public:
    using Rejection::Rejection;
};

// The declaration a key names, as the user knows it from the remittance list:
// "Mensal - Inscrição: 123420 - Competência: 07/2024 - Sequência: 0".
QString DescreveChaveRecibo(const ChaveRecibo& chave);

// Checks one row of a receipt before anything of it is stored. Its key must
// be `remessa`, the declaration just sent: a receipt for another one (another
// registration, competence, sequence or type) would mark this one sent
// without a receipt of its own and replace the other's genuine receipt; it is
// refused with ReciboDeOutraDeclaracao. Every value must fit its column
// (CheckColumnValue, refusing with ColumnRejection), and the key, both amounts
// and the authentication must be there: a missing amount is no zero, and a
// receipt without its authentication proves nothing.
void ConfereRecibo(const TextRecord& row, const ChaveRecibo& remessa);

// The same checks for a row of a receipt file brought from another
// installation, which may name any declaration: returns the key it names.
ChaveRecibo ConfereReciboDeArquivo(const TextRecord& row);

}  // namespace vardo
