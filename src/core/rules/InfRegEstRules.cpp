#include "InfRegEstRules.h"

#include "rules/ListaDeErros.h"
#include "rules/PedEstRules.h"

namespace vardo {

void InfRegEstRules::attach(Dataset& ds) {
    ds.setRules(this);
    ds.setFilter(
        {{QStringLiteral("ctrInscMun"), m_inscMun}, {QStringLiteral("pdeTipoAtiv"), m_tipoAtiv}});
    ds.setOrder({QStringLiteral("ireSeq")});
}

void InfRegEstRules::onNewRecord(Dataset&) {
    // The items are the activity's list: a person fills them in, never adds one.
    Rejeitar(QStringLiteral("Não é possível incluir itens nesta tabela."));
}

void InfRegEstRules::afterPost(Dataset& ds) {
    MarcaPedidoAlterado(ds.db(), m_inscMun, m_tipoAtiv);
}

}  // namespace vardo
