#pragma once

#include <QWidget>

#include <memory>

class QButtonGroup;
class QGroupBox;
class QHBoxLayout;
class QLabel;
class QLineEdit;
class QPushButton;
class QTableView;

namespace vardo {

class Dataset;
class DatasetModel;
class EntryTableView;
class InfRegEstRules;
class Interaction;
class PedEstRules;
class Session;
class ValRegEstRules;

// The "Estimativa" page: the declarant's estimate request of one activity,
// chosen in the " Atividade " group. With no activity chosen nothing may be
// typed.
class PaginaPedEst : public QWidget {
    Q_OBJECT
public:
    PaginaPedEst(Session& session, Interaction& ui, QWidget* parent = nullptr);
    ~PaginaPedEst() override;

    // Shows the page for a declarant, no activity chosen.
    void setDeclarant(int inscMun);
    // Chooses an activity as its button does: its request, or the question
    // that makes one. No leaves nothing chosen.
    void chooseActivity(int tipoAtiv);
    int activity() const { return m_tipoAtiv; }
    // Posts what is being typed; false (told) when a row is refused.
    bool commitPending();
    // Leaving the page or the window: posts what is being typed and asks
    // whether the request goes with the next remittance. False when a row was
    // refused and the page stays.
    bool leave();
    // "&Excluir": the request and its lines, after the question.
    void excluir();
    // Where the window puts its command buttons (back to the list), before
    // the stretch that ends the row.
    QHBoxLayout* buttons() const { return m_buttons; }

private:
    void clearActivity();
    void load();
    void showRevenue();
    void applyRevenue();
    void enableInputs();
    void fillActivities();

    Session& m_session;
    Interaction& m_ui;
    int m_inscMun = 0;
    int m_tipoAtiv = 0;

    QGroupBox* rgAtividade = nullptr;
    QButtonGroup* m_atividades = nullptr;
    EntryTableView* dbgInfRegEst = nullptr;
    QLineEdit* edValRecEst = nullptr;
    QLabel* laImpEst = nullptr;
    EntryTableView* dbgValRegEst = nullptr;
    EntryTableView* dbgRodape = nullptr;
    QPushButton* bbIncluir = nullptr;
    QPushButton* bbExcluir = nullptr;
    QHBoxLayout* m_buttons = nullptr;

    // The rules outlive their datasets, the datasets their models.
    std::unique_ptr<PedEstRules> m_pedEstRules;
    std::unique_ptr<InfRegEstRules> m_infRules;
    std::unique_ptr<ValRegEstRules> m_tabelaRules, m_rodapeRules;
    std::unique_ptr<Dataset> m_pedEst, m_infRegEst, m_tabela, m_rodape;
    std::unique_ptr<DatasetModel> m_infModel, m_tabelaModel, m_rodapeModel;
};

}  // namespace vardo
