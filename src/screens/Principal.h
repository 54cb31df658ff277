#pragma once

#include "ImpDclAnual.h"
#include "ImpDclMensal.h"
#include "ImpRecEntDcl.h"
#include "ListModels.h"
#include "declaration/DeclaracaoAberta.h"
#include "declaration/DeclarationList.h"
#include "model/Declaration.h"

#include <QMainWindow>

#include <functional>
#include <map>
#include <optional>
#include <utility>
#include <vector>

class QAction;
class QLabel;
class QLineEdit;
class QPushButton;
class QStackedWidget;
class QTabWidget;
class QTableView;
class QFormLayout;
class QTableWidget;

namespace vardo {

struct GuiaPagamento;
class PaginaDeclaracoes;
class PaginaAnual;
class PaginaPedEst;
class PaginaMensal;
class PaginaResumo;
class PaginaDeclarantes;
}  // namespace vardo

namespace vardo {

class Interaction;
class Session;

// The main window: the declarant and declaration lists, the entry page of an
// open declaration and its summary, with every command of the program.
// The print preview of a payment voucher, from which the user prints it.
void PreviewVoucher(const GuiaPagamento& guia, QWidget* parent);

class TfmPrincipal : public QMainWindow {
    Q_OBJECT
public:
    TfmPrincipal(Session& session, Interaction& ui, QWidget* parent = nullptr);
    ~TfmPrincipal() override;

    // Shows the first-run help and tells whether it should show again.
    std::function<bool(const QString& html)> firstRunHelp;
    // Runs the register form on a declarant (0: a new one), in front the tab
    // of this caption (empty: the first), and returns the registration
    // number it saved, or 0.
    std::function<int(int inscMun, const QString& tab)> runRegisterForm;
    // Shows a payment voucher in the print preview, from which it is printed.
    std::function<void(const GuiaPagamento& guia)> previewVoucher;
    // Runs the remittance form; true when a new notice of the authority came
    // with a receipt.
    std::function<bool()> runRemittanceForm;

    bool started() const { return m_started; }
    int selectedDeclarant() const { return m_declarant; }
    // Declaration kind the list acts on: "M", "A" or "P".
    QString declarationKind() const;

    // As a double click on the declarant list.
    void chooseDeclarant(int inscMun);
    // As "Abrir Declaração" on a line of the declaration list.
    void openLine(int row);
    // False when the entry page could not be left: the row being typed was
    // refused, and the user stays on it.
    bool showPage(QWidget* page);
    // Stores what is being typed on the entry page before anything leaves it
    // or acts on the declaration; false when it was refused.
    bool leaveEntry();

signals:
    // The database is empty: the register of a new declarant is to open.
    void newDeclarantRequested();
    // Start-up could not go on (the message was shown).
    void startFailed();

protected:
    void showEvent(QShowEvent* event) override;
    void closeEvent(QCloseEvent* event) override;

private:
    // The pages of the window.
    enum class Pagina { Declarantes, Declaracoes, Mensal, Resumo, Anual, PedEst };
    // Where a command stands on the tool bar.
    enum class Barra { Fora, Nela, AposSeparador };
    struct Command {
        const char* name;     // the QAction's objectName
        const char* caption;  // menu text
        void (TfmPrincipal::*run)() = nullptr;
        bool (TfmPrincipal::*enabled)() const = nullptr;
        bool xalmHidden = false;
        // Its menu ("&Declaração"; a submenu after a slash, "&Ferramentas/Im&primir"),
        // in the order of the table; none: no menu entry.
        const char* menu = nullptr;
        bool separatorBefore = false;  // in its menu
        Barra toolBar = Barra::Fora;
        const char* toolBarText = nullptr;
        const char* toolTip = nullptr;
        // A help tool opens beside the typing; every other command stores it first.
        bool keepsTyping = false;
    };
    static const std::vector<Command>& commands();
    // The commands that act on one page only; every other one applies on
    // every page. A page says here which of its commands it offers.
    struct PaginaComandos {
        Pagina pagina;
        std::vector<const char*> comandos;
    };
    static const std::vector<PaginaComandos>& pageCommands();
    Pagina currentPage() const;
    QWidget* page(Pagina p) const;
    bool appliesHere(const char* command) const;

    QPushButton* button(const char* name, const QString& text, QAction* act = nullptr);
    void buildActions();
    void updateCommands();

    // Command handlers.
    void showDeclarantList();
    void newDeclarant();
    void showDeclarationList();
    void newDeclaration();
    void editDeclarant();
    void quit();
    void openCurrentLine();
    void showSummary();
    // "&Pedido de Estimativa": the estimate page, no activity chosen.
    void showEstimateRequest();
    // The estimate page on the request of this activity.
    void openEstimate(int tipoAtiv);
    void printSentDeclarations();
    // "Declaração &Anual": the declaration list, showing the annual declarations.
    void showAnnualList();
    // The declaration list showing the declarations of a kind.
    void showList(const QString& kind);
    // The annual page on this declaration of the list.
    void openAnnual(const AnnualLine& line);
    // Leaves the estimate or annual page as its own rules ask (the request's
    // question, the annual declaration let go); false when a value was refused.
    bool leaveOwnPage();
    void configurePrinter();
    void correctSentStates();
    void showCalculator();
    void showCalendar();
    void showHelpContents();
    void showAbout();
    void verifyDeclaration();
    void prepare();
    void organizeAccounts();
    void printVoucher();
    void sendDeclarations();
    // "Altera Tipo de Escrituração" on the selected line (PrincipalAlteraTipo.cpp).
    void changeBookkeepingType();
    // Enabled rules.
    bool canOpenLine() const;
    bool canRecalculate() const;
    bool canPrepare() const;
    bool canPrintVoucher() const;
    bool canChangeBookkeepingType() const;

    void buildMenus();
    void buildToolBar();
    QWidget* buildDeclarantPage();
    QWidget* buildDeclarationPage();
    QWidget* buildEntryPage();
    QWidget* buildSummaryPage();

    void firstShow();
    // What the first display shows once the session has started; again after
    // the database was replaced by a restore or a reorganization.
    void showStarted();
    // Backups, restore and the database maintenance (PrincipalCopia.cpp).
    void makeBackup();
    void restoreBackup();
    void reorganize();
    void repairTables();
    bool canRestore() const;
    void afterDatabaseReplaced();
    // The export of documents to text files (PrincipalExportacao.cpp).
    void exportData();
    // The print forms of receipts, monthly and annual declarations (PrincipalRelatorios.cpp).
    void printReceipts();
    void printMonthlyDeclarations();
    void printAnnualDeclarations();
    // Sent declarations carried to and from another installation (PrincipalEnviadas.cpp).
    void exportSent();
    void importSent();
    // Declarant files and receipt files (PrincipalArquivos.cpp).
    void exportDeclarant();
    void importDeclarants();
    void exportReceipt();
    void importReceipts();
    // The authority's reference tables (PrincipalTabelas.cpp).
    void updateTables();
    // "&Importar dados ...": the documents of another system into the open declarations.
    void importData();
    void showSelicTable();
    void onPageChanged();
    void applyXalmHiding();
    void refreshCaption();
    void reloadDeclarants(int keep);
    void reloadDeclarations();
    // Another construction work chosen on the works screen (tab `worksTab`):
    // the other tabs show its rows, those its qualification and deduction
    // kind call for.
    void chooseWork(int worksTab, int subDecl);
    void releaseEntryPages();
    bool requireDeclarant();
    bool refuseInXalm();
    void recalcula();
    void registerDeclarant(int inscMun);
    // After a verification found the register incomplete: the form on the tab
    // to put right (and then the responsible person's, when it was the
    // declarant's own data).
    void fixRegister(int inscMun, const QString& tab);
    // Opens the monthly line of this competence and sequence (the new
    // declaration's first type) on the entry page; false when not listed.
    bool openDeclaration(int compet, int seq);
    void deleteDeclarant();
    // The declaration list's "&Excluir" and the old declarations' dialog.
    void deleteDeclarationLine();
    bool canDeleteLine() const;
    void purgeDeclarations();

    Session& m_session;
    Interaction& m_ui;
    bool m_firstShowDone = false;
    bool m_started = false;
    int m_declarant = 0;

    DeclaracaoAberta m_aberta;
    // What prints the receipts and declarations chosen on the print forms;
    // a form's print button stays disabled while its printer is not set.
    TfmImpRecEntDcl::Impressora m_impressoraRecibos;
    TfmImpDclMensal::Impressora m_impressoraDclMensais;
    TfmImpDclAnual::Impressora m_impressoraDclAnuais;
    bool m_summaryOpen = false;  // the summary shows an open declaration: it may be recalculated

    std::map<QString, QAction*> m_actions;
    std::vector<std::pair<QPushButton*, QAction*>> m_buttonActions;
    QStackedWidget* pcPrinc = nullptr;
    QWidget* tsMensal = nullptr;
    QWidget* tsAnual = nullptr;
    QWidget* tsResumo = nullptr;
    QWidget* tsPedEst = nullptr;
    QWidget* tsSelContri = nullptr;
    QWidget* tsSelDec = nullptr;
    PaginaDeclarantes* m_declarants = nullptr;
    PaginaResumo* m_summary = nullptr;
    PaginaDeclaracoes* m_declarations = nullptr;
    PaginaPedEst* m_pedEst = nullptr;
    PaginaAnual* m_anual = nullptr;
    PaginaMensal* m_entry = nullptr;
};

}  // namespace vardo
