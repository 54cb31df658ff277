#pragma once

#include <QString>
#include <QStringList>
#include <QTextStream>

#include <optional>

namespace vardo {

class Session;

// estimate-request INSCMUN ATIVIDADE [ARQUIVO]: the declarant, the activity
// of the estimate regime (its code in the activities list) and the file of
// values to type into the request.
struct EstimateRequestArgs {
    int inscMun = 0;
    int tipoAtiv = 0;
    QString arquivo;
};
std::optional<EstimateRequestArgs> EstimateArgs(const QStringList& params, QString* why);

// The estimate request of one activity, as on the window's page: created
// after the question (--yes), filled from the file, then the remittance
// question (--no keeps it out of the next remittance). Prints what it stored.
int EstimateRequest(Session& s, const QStringList& params, QTextStream& out);

}  // namespace vardo
