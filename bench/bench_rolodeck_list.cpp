// The contact list beside its floor in the same run: refilling and sorting
// CContactListCtrl with 20,000 contacts against filling a plain
// QStandardItemModel with the same display names and sorting it. The book is
// shuffled so that both sorts have work to do.
#include "modules/Rolodeck/store/ContactLists.h"
#include "modules/Rolodeck/store/ContactNames.h"
#include "modules/Rolodeck/view/CContactListCtrl.h"

#include "bench/RatioSummary.h"
#include "compat/ui/CWnd.h"
#include "compat/ui/MessagePump.h"

#include <QApplication>
#include <QStandardItemModel>

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <random>

using namespace rolodeck;

namespace {

constexpr int kContacts = 20000;
constexpr DWORD kChildVisible = 0x50000000;

bench::RatioSummary g_summary;

class Parent : public CWndT<QWidget>
{ };

// Seconds on a clock that never runs backwards; only the difference of two calls has a meaning.
double now()
{
    return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count();
}

// The digits are not padded, so in plain text order "10" comes before "2".
std::u16string number(int i)
{
    std::u16string s;
    for (char c : std::to_string(i))
        s += char16_t(c);
    return s;
}

// Built on the first call and kept until the program ends. main calls it before the benchmarks, so
// that neither of them pays for it, and both work on the same contacts.
ContactList& book()
{
    static ContactList contacts = [] {
        std::vector<int> order(kContacts);
        for (int i = 0; i < kContacts; ++i)
            order[std::size_t(i)] = i;
        // A fixed seed keeps the order the same from run to run.
        std::shuffle(order.begin(), order.end(), std::mt19937(20000));
        ContactList list;
        // Name, handle and numbers come from i, not from the place in the list, so they belong
        // together after the shuffle: contact 5 is "Person 5" with handle 0x10005 wherever it
        // stands.
        for (int i : order) {
            CPersonalInfo contact;
            contact.SetName((u"Person " + number(i)).c_str());
            contact.SetMemory(1);
            contact.SetHandle(0x10000 + DWORD(i));
            contact.SetFlag(kFlagClean);
            contact.Add(0x0701, (u"Given" + number(i)).c_str());
            contact.Add(0x0702, (u"Family" + number(i)).c_str());
            contact.Add(0x0B03, (u"+4479" + number(i)).c_str(), nullptr, 0, 1);
            list.push_back(contact);
        }
        return list;
    }();
    return contacts;
}

void BM_ContactListRefillAndSort(benchmark::State& state)
{
    static AccountList accounts;
    Parent parent;
    parent.resize(400, 600);
    // Declared after the parent and therefore destroyed before it.
    CContactListCtrl list;
    if (!list.Create(kChildVisible, RECT{0, 0, 300, 580}, &parent, 1000)) {
        state.SkipWithError("the list was not made");
        return;
    }
    list.Setup(&parent);
    // The list gets the addresses of both sources; they are static and so outlive it. This comes
    // before the first Refill.
    list.SetSource(&book(), &accounts);
    double spent = 0;
    for (auto _ : state) {
        // From the second pass on, Refill meets a list that is already filled, just as the model
        // below is cleared with its old rows inside the timed part.
        const double start = now();
        list.Refill();
        list.Sort();
        benchmark::DoNotOptimize(list.GetItemCount());
        spent += now() - start;
    }
    if (list.GetItemCount() != kContacts)
        state.SkipWithError("the list lost contacts");
    g_summary.add("list", spent / static_cast<double>(state.iterations()));
}

// The same display names, made once, into a plain model, then sorted.
void BM_StandardModelFillAndSort(benchmark::State& state)
{
    // Prepared off the clock, so the floor holds no name building, only making the items, filling
    // and sorting.
    std::vector<QString> names;
    names.reserve(book().size());
    for (const auto& contact : book()) {
        const CxString name = GetContactDisplayName(contact);
        names.push_back(QString::fromUtf16(static_cast<const char16_t*>(name), name.GetLength()));
    }
    QStandardItemModel model;
    double spent = 0;
    for (auto _ : state) {
        const double start = now();
        // clear() also drops the columns, so the count is set again. The model owns the appended
        // items and deletes them here.
        model.clear();
        model.setColumnCount(1);
        for (const auto& name : names)
            model.appendRow(new QStandardItem(name));
        model.sort(0);
        benchmark::DoNotOptimize(model.rowCount());
        spent += now() - start;
    }
    g_summary.add("model", spent / static_cast<double>(state.iterations()));
}

} // namespace

int main(int argc, char** argv)
{
    // The last argument 0 keeps a platform already set in the environment. It must come before
    // QApplication, which reads the variable.
    setenv("QT_QPA_PLATFORM", "offscreen", 0);
    QApplication app(argc, argv);
    compat::ui::MessagePump::joinCurrentThread();
    book();
    const int count = bench::repetitions(5);
    // Registered in turn, model then list, so by default they also run in turn and a slow spell of
    // the machine is less likely to hit one side only.
    for (int r = 0; r < count; ++r) {
        const std::string suffix = "/rep:" + std::to_string(r);
        benchmark::RegisterBenchmark(("BM_StandardModelFillAndSort" + suffix).c_str(), BM_StandardModelFillAndSort)
            ->Unit(benchmark::kMillisecond)
            ->Iterations(5);
        benchmark::RegisterBenchmark(("BM_ContactListRefillAndSort" + suffix).c_str(), BM_ContactListRefillAndSort)
            ->Unit(benchmark::kMillisecond)
            ->Iterations(5);
    }
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    g_summary.printRatio(
        "refill + sort of the 20,000-contact list / fill + sort of a QStandardItemModel", "list", "model");
    return 0;
}
