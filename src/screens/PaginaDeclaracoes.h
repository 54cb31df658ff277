#pragma once

#include "ListModels.h"
#include "declaration/DeclarationList.h"
#include "model/Declaration.h"

#include <QString>
#include <QWidget>

#include <optional>
#include <vector>

class QHBoxLayout;
class QLabel;
class QTabWidget;
class QTableView;
class QTableWidget;

namespace vardo {

class Session;

// The "Relação de Declarações" page: the declarant's monthly declaration
// lines, with the annual declarations and estimate requests beside them.
class PaginaDeclaracoes : public QWidget {
    Q_OBJECT
public:
    explicit PaginaDeclaracoes(Session& session, QWidget* parent = nullptr);

    // Reads the three lists of the declarant again; a failure is told to the user.
    void reload(int inscMun);
    // "M" monthly, "A" annual, "P" estimate request: the list shown.
    const QString& kind() const { return m_kind; }
    int rowCount() const { return m_lines.rowCount(); }
    const DeclarationLine& line(int row) const { return m_lines.at(row); }
    // The highlighted monthly line, -1 when none.
    int currentRow() const;
    // The highlighted line of the annual list, none when none is.
    std::optional<AnnualLine> currentAnnual() const;
    // The activity of the highlighted estimate request, none when none is.
    std::optional<int> currentEstimate() const;
    // Brings the list of a kind ("M", "A", "P") to the front.
    void showList(const QString& kind);
    // Highlights the annual declaration of this base year and sequence.
    void selectAnnual(int anoBase, int seq);
    // Highlights the monthly line of this competence, sequence and type.
    void selectLine(int compet, int seq, int tipoEsc);
    // Where the window puts the page's command buttons.
    QHBoxLayout* buttons() const { return m_buttons; }

signals:
    void lineActivated(int row);                   // a double click or Enter on a monthly line
    void selectionChanged();                       // another line or list
    void estimateActivated(int tipoAtiv);          // a double click or Enter on an estimate request
    void annualActivated(const AnnualLine& line);  // the same on an annual declaration

private:
    Session& m_session;
    int m_inscMun = 0;  // whose lines are shown
    QString m_kind = TipoDeclaracao::Mensal;
    DeclarationLineModel m_lines;
    std::vector<AnnualLine> m_annual;  // as dbgDecAno lists them
    std::vector<int> m_estimates;      // the activities, as dbgPedEst lists them
    QLabel* laDeclarante = nullptr;
    QTabWidget* pcListas = nullptr;
    QTableView* dbgDecl = nullptr;
    QTableWidget* dbgDecAno = nullptr;
    QTableWidget* dbgPedEst = nullptr;
    QHBoxLayout* m_buttons = nullptr;
};

}  // namespace vardo
