#pragma once

#include "declaration/DeclaracaoAnual.h"

#include <QString>
#include <QVariant>
#include <QVariantMap>

#include <vector>

namespace vardo {

class Database;
class ListCache;

// One row of a table of the annual declaration as stored, by the column
// names of the table definition ("qscNome", "iefValServ"); texts trimmed,
// empty columns null. The layout draws any column it names from here.

// A month of the declaration's economic and financial information (InfEcoFin).
struct MesInfEcoFin {
    QVariantMap valores;
    QString NomeMes;  // "Janeiro".."Dezembro" from iefMes
};

// A partner (QuadSocAnual), a representative before the revenue office
// (RepresOrgFazAnual) or an accountant (ContRespAnual) of the snapshot.
struct PessoaAnual {
    QVariantMap valores;
    // qscCNPJCPF, repCPF or ctdCNPJCPF shown as FormataCNPJCPF does.
    QString CPFFormatado;
};

// One annual declaration as the annual layout draws it.
struct DadosDeclaracaoAnual {
    DeclaracaoAnualKey chave;
    QVariantMap dclAnual;  // the DclAnual row

    // From the selection lists and the snapshot of the register (CadContribAnual):
    QString Finalidade;     // dcaFinalidade in "DCAFINALID", else "Nao informada"
    QString Enquadramento;  // dcaEnquadContr in "DCAENQUAD", else "Não informado"
    QString BaseCalculo;    // dcaBaseCalc in "DCABASEIMP", else "Não informada"
    // "code - description" of the principal service activity (the slot
    // ctrAtivServ names) and of the preponderant activity (slot 4); both
    // "Não informada" while ctrAtivServ is null or there is no snapshot.
    QString AtivServ;
    QString PrincAtiv;
    QString CarImvOcup;     // ctrCarImvOcup: "Próprio", "Alugado", "Cedido"; empty otherwise
    QVariant AreaFisica;    // ctrAreaFis; null when none
    QString NatJuridica;    // ctrNatJur in "NATJUR"; empty when not listed
    QString OrgaoRegistro;  // ctrOrgReg in "ORGREG", else "Nao informado"
    QString SitEstab;       // ctrSitEstab in "SITESTAB"; empty when not listed

    // The snapshot of the register for the year and sequence; empty when
    // the declaration has none.
    QVariantMap cadContrib;
    QString CNPJCPFFormatado;  // ctrCNPJCPF as FormataCNPJCPF shows it
    QString CEPFormatado;      // ctrEndCEP as "99999-999"

    std::vector<MesInfEcoFin> infEcoFin;    // by month
    std::vector<PessoaAnual> quadSoc;       // by CNPJ/CPF
    std::vector<PessoaAnual> represOrgFaz;  // by CPF
    std::vector<PessoaAnual> contResp;      // by CNPJ/CPF
};

// The annual declarations chosen, in the order given; a key with no
// DclAnual row is left out. One statement per table for the whole choice.
// Throws DbError.
std::vector<DadosDeclaracaoAnual> LoadDadosDeclaracoesAnuais(
    Database& db, const ListCache& lists, const std::vector<DeclaracaoAnualKey>& chaves);

}  // namespace vardo
