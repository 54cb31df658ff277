#pragma once

#include "db/Dataset.h"
#include "model/Declaration.h"

#include <QDate>

namespace vardo {

class Interaction;

// The date and kind of the last services-taken document posted in this run of
// the program. New documents of every services-taken screen start from them;
// the services provided keep their own.
struct UltimoDocTomado {
    QDate data;
    QVariant especie;
};
UltimoDocTomado& UltimoDocumentoTomado();

// The documents of services taken (ServTom) under one bookkeeping, one record
// kind per screen. What the kinds share lives here: the key filter, the
// running number, the defaults of a new document, the field handlers, the
// duplicate test, the guard on retained documents carried into a rectifying
// declaration and the reopening of a prepared declaration. Each kind adds its
// own checks before posting.
class ServTomRules : public DatasetRules {
public:
    // Gives the dataset these rules and the field handlers of its screen;
    // the frame has already chosen the bookkeeping's documents of this kind.
    void attach(Dataset& ds);

    const BookkeepingKey& key() const { return m_key; }
    QString tipoReg() const { return m_tipoReg; }

    // False for a document with a retention (ST or RS rate) of a rectifying
    // declaration that the rectified declaration holds too: it was carried
    // over and may be neither changed nor deleted. The screens make such a
    // row read-only; edit and delete refuse it.
    bool VerificaSePodeModificar(const Dataset& ds, int row) const;

    void beforeOpen(Dataset& ds) override;
    void onNewRecord(Dataset& ds) override;
    void beforeEdit(Dataset& ds) override;
    void afterPost(Dataset& ds) override;
    void beforeDelete(Dataset& ds) override;

protected:
    ServTomRules(Interaction& ui, const BookkeepingKey& key, const char* tipoReg)
        : m_ui(ui), m_key(key), m_tipoReg(QLatin1String(tipoReg)) {}

    // What a typed value of the column changes in the row: the retained
    // values, and the checks that refuse the value while it is typed. Runs
    // with the new value already in the row; a refusal puts the old one back.
    virtual void fieldChanged(Dataset& ds, const QString& column) = 0;
    // Whether a typed registration number is one the screen accepts.
    virtual bool inscricaoAceita(const QString& text) const;

    // Checks shared by the kinds, each refusing with the program's message.
    // The provider is named; one retention at most, within the CPOM
    // competences and the maximum rate; the retained values worked out and
    // not above the service value.
    void checkRetentions(Dataset& ds) const;
    void checkDeductionsWithinValue(Dataset& ds) const;
    void checkOneRetention(Dataset& ds) const;  // the rates, one retention at most
    void checkCpomCompetence(Dataset& ds) const;
    void checkProviderInscMun(Dataset& ds) const;
    void checkProviderCNPJCPF(Dataset& ds) const;
    // Kind, series and number; the 6-character rule.
    void checkDocumentNumber(Dataset& ds) const;
    // Date given and within a year after the competence, then
    // checkDocumentNumber.
    void checkDateAndNumber(Dataset& ds) const;
    // Another document of the provider with the same kind, series and number
    // in the current declaration of any competence.
    void checkRepeated(Dataset& ds, const QString& message) const;
    // A rate reserved for the simplified regime must be confirmed; No aborts
    // the post without a further message.
    void confirmReservedRate(Dataset& ds) const;
    void checkDocumentYear(Dataset& ds) const;

    double maxRate(Dataset& ds) const;
    QString declarantCNPJCPF() const { return m_declarantCNPJCPF; }

    Interaction& m_ui;
    BookkeepingKey m_key;
    QString m_tipoReg;

private:
    int m_lastSeq = 0;
    QString m_declarantCNPJCPF;
};

// Services taken with retention by substitution, joint responsibility or the
// missing CPOM registration (kind "N"; frame TfrDclMensSrvTomNaoDed, entry
// tabs 2 and 4).
class ServTomNaoDedRules : public ServTomRules {
public:
    ServTomNaoDedRules(Interaction& ui, const BookkeepingKey& key) : ServTomRules(ui, key, "N") {}
    void beforePost(Dataset& ds) override;

protected:
    void fieldChanged(Dataset& ds, const QString& column) override;
};

// Services taken by a public administration (kind "T"; frame
// TfrDclMensSTAdmMun, entry tab 7).
class STAdmMunRules : public ServTomRules {
public:
    STAdmMunRules(Interaction& ui, const BookkeepingKey& key) : ServTomRules(ui, key, "T") {}
    void beforePost(Dataset& ds) override;

protected:
    void fieldChanged(Dataset& ds, const QString& column) override;
};

// Deductible services taken by publicity agencies and health plans (kind "P";
// frame TfrDclMensPublDedLeg, entry tab 5). The retained value is computed
// when the document is posted.
class ServTomPublRules : public ServTomRules {
public:
    ServTomPublRules(Interaction& ui, const BookkeepingKey& key) : ServTomRules(ui, key, "P") {}
    void beforePost(Dataset& ds) override;

    // The screen's calculated columns: the retained value at the row's ST rate
    // (null without one) and at its CPOM rate.
    static QVariant ValorRetido(const Dataset& ds, int row);
    static QVariant ValorCPOM(const Dataset& ds, int row);

protected:
    void fieldChanged(Dataset& ds, const QString& column) override;
    bool inscricaoAceita(const QString& text) const override;
};

// The retained values of a services-taken row (kinds "N" and "T") from its
// value, its rates and its reduced base.
void CalculaRetencaoTomado(Dataset& ds);

// True for an ST rate only providers under the national simplified regime may
// have retained.
bool AliquotaExclusivaSimples(double rate);

}  // namespace vardo
