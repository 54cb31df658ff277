#pragma once

#include "db/Dataset.h"
#include "rules/Cadastro.h"

#include <QDialog>

#include <functional>
#include <memory>
#include <vector>

class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QTabWidget;
class QTableView;
class QValidator;

namespace vardo {

class DatasetModel;
class EntryForm;
class EntryGrid;
class Interaction;
class Session;

// The register of one declarant: its own row, the bookkeeping types, partners,
// revenue accounts, authorised documents, responsible person and the takers
// and providers it deals with. Inclusion leads the user through the tabs.
class TfmCadCont : public QDialog {
    Q_OBJECT
public:
    // inscMun 0 includes a new declarant.
    TfmCadCont(Session& session, Interaction& ui, int inscMun, QWidget* parent = nullptr);
    ~TfmCadCont() override;

    bool including() const { return m_including; }
    // The registration number saved, once saved.
    int result() const { return m_result; }
    Dataset& declarant() { return *m_contrib; }

    // Brings the tab of this caption ("Quadro Societário") to the front, where
    // a verification found something to put right.
    void showTab(const QString& caption);

    void gravar();
    void cancelar();
    // "&Voltar": closes unless something is still to be saved or cancelled.
    void voltar();

protected:
    void done(int r) override;
    bool eventFilter(QObject* watched, QEvent* event) override;
    void closeEvent(QCloseEvent* event) override;
    void showEvent(QShowEvent* event) override;

private:
    EntryForm* buildForm(const char* name, Dataset& ds);
    QWidget* buildGridTab(const char* name, Dataset& ds, const QString& title);
    void refreshSemPlano();
    void openDatasets(int inscMun);
    void refreshEdits();
    void applyTypeVisibility();
    void refreshButtons();
    void nextInclusionTab(bool saved);
    bool attempt(const std::function<void()>& op);
    int currentTab() const;
    bool mayLeaveTab(int from);
    QWidget* buildContasTab();
    // "Importar plano de contas": the import form, then the accounts grid read again.
    void importarPlano();

    Session& m_session;
    Interaction& m_ui;
    bool m_including;
    int m_inscMun;
    int m_result = 0;

    Cadastro m_cadastro;
    // The register's datasets, as the tabs use them.
    Dataset *m_contrib = nullptr, *m_quadSoc = nullptr, *m_ctaServ = nullptr, *m_docFisc = nullptr,
            *m_contResp = nullptr, *m_tomPrest = nullptr;
    std::vector<EntryGrid*> m_grids;

    QTabWidget* pcCadastro = nullptr;
    QLabel* laCabecalho = nullptr;
    QPushButton* bbGravar = nullptr;
    QPushButton* bbCancelar = nullptr;
    QPushButton* bbVoltar = nullptr;
    std::vector<EntryForm*> m_forms;  // tsDados, tsTipos, tsResp
    bool m_refreshing = false;
    bool m_switching = false;
    int m_lastTab = 0;
    QCheckBox* m_semPlano = nullptr;
    bool m_shown = false;
    QTableView* m_contasGrid = nullptr;
    QPushButton* m_importarPlano = nullptr;
};

}  // namespace vardo
