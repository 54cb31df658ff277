/*
 * Keeps vehicle prefixes trimmed, in capitals and unique within the bookkeeping given by m_key.
 * beforePost puts the prefix in that form and checks it before the row is stored. onPostError
 * turns a duplicate-key failure from the database into the same message.
 */
#include "rules/VeiculoRules.h"

#include "rules/ListaDeErros.h"

namespace vardo {

namespace {
const QString kPrefixo = QStringLiteral("vclPrefixo");
const QString kRepetido = QStringLiteral("Já existe um veículo com o prefixo informado.");
}  // namespace

void VeiculoRules::attach(Dataset& ds) {
    ds.setRules(this);
}

void VeiculoRules::beforePost(Dataset& ds) {
    LancamentoRules::beforePost(ds);
    const QString prefixo = ds.value(kPrefixo).toString().trimmed().toUpper();
    // A blank prefix cancels the edit and throws a Rejection with no message.
    if (prefixo.isEmpty()) {
        ds.cancel();
        throw Rejection(QString());
    }
    ds.setValue(kPrefixo, prefixo);
    // A vehicle that keeps its prefix is not held against itself.
    if (ds.state() == Dataset::State::Edit &&
        ds.oldValue(kPrefixo).toString().trimmed().toUpper() == prefixo)
        return;
    if (ds.db().count(QStringLiteral("select count(*) from Veiculo where ") + m_key.condition() +
                          QStringLiteral(" and upper(trim(vclPrefixo)) = ?"),
                      {prefixo}) > 0)
        Rejeitar(kRepetido);
}

QString VeiculoRules::onPostError(Dataset&, const DbError& e) {
    return e.isDuplicateKey() ? kRepetido : QString();
}

}  // namespace vardo
