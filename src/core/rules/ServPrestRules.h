#pragma once

#include "db/Dataset.h"
#include "model/Declaration.h"

namespace vardo {

class Interaction;
struct UltimoDocumento;

// The five kinds of services-provided entry, sharing ServPrest and most of
// their rules. Each keeps its documents under its own record kind
// (svpTipoReg).
enum class ServPrestVariante {
    Ordinaria,     // "P", documents with the declarant's own tax
    ReducaoBase,   // "P", the same with a reduced tax base (RBC)
    SemImposto,    // "S", services without own tax
    Cupom,         // "C", services of a fiscal-coupon declarant
    ForaMunicipio  // "M", services taxed in another municipality
};

// The services provided of one bookkeeping, as one entry screen shows them:
// the checks of a document before it is stored, the values a new one starts
// from, its tax, and the reopening of a prepared declaration whenever one
// of its documents is stored or deleted.
class ServPrestRules : public DatasetRules {
public:
    ServPrestRules(Interaction& ui, const BookkeepingKey& key, ServPrestVariante variante);

    // Gives the dataset these rules and the field handlers of the screen;
    // the frame has already chosen the bookkeeping's documents of this kind.
    void attach(Dataset& ds);

    ServPrestVariante variante() const { return m_variante; }
    static QString tipoReg(ServPrestVariante variante);

    // The screens share what the last document held; tests and a second
    // window may give each its own.
    void setUltimoDocumento(UltimoDocumento& last) { m_last = &last; }

    void beforeOpen(Dataset& ds) override;
    void onNewRecord(Dataset& ds) override;
    void beforePost(Dataset& ds) override;
    void afterPost(Dataset& ds) override;
    void beforeDelete(Dataset& ds) override;

    // The document's tax from its value and rate, as the screen recomputes it
    // while they are typed (the reduced base through its three steps).
    void calculaImposto(Dataset& ds) const;

private:
    struct Config {
        double aliqMaxPerm = 0;
        double aliqCCiv = 0;
        double aliqAgTur = 0;
    };
    Config readConfig(Database& db) const;
    void checkOrdinary(Dataset& ds, const Config& cfg, const QString& ownCnpj);
    void checkTakerElsewhere(Dataset& ds, const QString& ownCnpj);
    void checkDates(Dataset& ds);
    void checkDocument(Dataset& ds);
    void clearCancelled(Dataset& ds) const;
    QVariant retainedText(Dataset& ds, const QString& text) const;

    Interaction& m_ui;
    BookkeepingKey m_key;
    ServPrestVariante m_variante;
    UltimoDocumento* m_last;
    int m_counter = 0;
};

// The document's tax: value × rate / 100 in fixed point of four decimals,
// cut to the cent.
double ImpostoDocumento(double valor, double aliquota);

// A reduced-base document: the tax on the reduced base, the complement that
// brings the tax up to 2 % of the value, and their sum.
struct ImpostoReduzido {
    double reduzido = 0;
    double complemento = 0;
    double imposto = 0;
};
ImpostoReduzido CalculaImpostoReduzido(double valor, double aliquota, double reducao);

}  // namespace vardo
