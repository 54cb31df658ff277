#pragma once

#include "model/Declaration.h"

#include <QString>
#include <QStringList>
#include <QTextStream>

#include <optional>

namespace vardo {

class Session;

// change-type INSCMUN AAAAMM SEQ NOVO_TIPO [--from TIPO]: the bookkeeping to
// convert (of type TIPO, or the declaration's only type when it is left out)
// and the type it becomes.
struct ChangeTypeRequest {
    DeclarationKey declaracao;
    int destino = 0;
    std::optional<int> origem;
};
std::optional<ChangeTypeRequest> ChangeTypeArgs(const QStringList& params, QString* why);

// "Altera Tipo de Escrituração" on one line of the declaration list; the
// warnings are the question (--yes, --no). One line says what was done.
int ChangeType(Session& s, const QStringList& params, QTextStream& out);

}  // namespace vardo
