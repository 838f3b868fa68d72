// The contract every control of the Controls table keeps, checked row by row
// as the programs meet the rows: the user's local database made from the
// bundled one, package classes loaded through ClassModules, live data from the
// simulator through the real service groups. A new row is checked without a
// line here; only a control that must be given a sensor to show anything has
// a setup below.
#include "AcquisitionTestSupport.h"
#include "ChartTestSupport.h"
#include "ClassRegistry.h"
#include "Components.h"
#include "Controls.h"
#include "LiveServices.h"
#include "Messages.h"
#include "PackageLoader.h"
#include "WKControlDesign.h"
#include "WKFormText.h"
#include "WKPlainControls.h"

#include <QApplication>
#include <QFileInfo>
#include <QImage>
#include <QMetaProperty>
#include <QSqlQuery>
#include <dlfcn.h>
#include <gtest/gtest.h>
#include <vector>

namespace {
const TDateTime kStart = EncodeDate(2026, 12, 9) + EncodeTime(6, 0, 0, 0);
TDateTime At(double seconds) { return kStart + seconds / 86400.0; }

// What a control must be given, as a user gives it in its setup, before it
// shows live data: published values by path ("Sensors.0.GID" is the first
// item of the collection Sensors). Rotation speed (1200) comes every second.
struct TControlSetup {
    const char* ClassName;
    std::vector<std::pair<const char*, QVariant>> Values;
};
const TControlSetup Setups[] = {
    {"TSensGrid", {{"Sensors.0.GID", 1200}, {"Sensors.0.Name", QStringLiteral("Обороты")}}},
    {"TWKSensorLabel", {{"Sensor.GID", 1200}, {"Sensor.Name", QStringLiteral("Обороты")}, {"ShowName", true}}},
    {"TWKSmoothGauge", {{"Sensor.GID", 1200}, {"MaximumValue", 1000.0}}},
    {"TWKGauge", {{"WKStreamID", QStringLiteral("Time1s")}, {"WKSensorID", 1200}, {"MaxPosition", 1000.0}}},
};

const TControlSetup* SetupOf(const QString& className) {
    for (const TControlSetup& s : Setups)
        if (className == QLatin1String(s.ClassName)) return &s;
    return nullptr;
}

void SetByPath(QObject* obj, const QString& path, const QVariant& value) {
    const QStringList parts = path.split(QLatin1Char('.'));
    for (qsizetype i = 0; i + 1 < parts.size() && obj; ++i) {
        bool isIndex = false;
        const int index = parts[i].toInt(&isIndex);
        if (auto* items = qobject_cast<TCollection*>(obj); items && isIndex) {
            while (items->Count() <= index) items->Add();
            obj = items->Items(index);
        } else {
            obj = obj->property(parts[i].toLatin1().constData()).value<QObject*>();
        }
    }
    ASSERT_NE(obj, nullptr) << path.toStdString();
    ASSERT_TRUE(obj->setProperty(parts.last().toLatin1().constData(), value)) << path.toStdString();
}

// The published properties a class declares itself, not those of Qt's classes.
int FirstPublished(const QMetaObject* meta) {
    for (const QMetaObject* m = meta; m; m = m->superClass())
        if (m->className()[0] == 'Q') return m->propertyCount();
    return 0;
}

// A class that declares a property of a base class's name again stores its own.
bool Hidden(const QMetaObject* meta, int index) {
    const QLatin1String name(meta->property(index).name());
    for (int i = index + 1; i < meta->propertyCount(); ++i)
        if (name == QLatin1String(meta->property(i).name())) return true;
    return false;
}

bool StoredByClass(QObject* obj, const QMetaProperty& p) {
    if (!p.isStored()) return false;
    const QByteArray predicate = QByteArray("Is") + p.name() + "Stored()";
    const int i = obj->metaObject()->indexOfMethod(predicate.constData());
    bool stored = true;
    if (i >= 0) obj->metaObject()->method(i).invoke(obj, Qt::DirectConnection, Q_RETURN_ARG(bool, stored));
    return stored;
}

// Every value that obj stores, one "path = value" line each, whether or not
// the writer leaves it out as a default: what a stored form must give back.
void StoredValues(QObject* obj, const QString& prefix, QStringList& out) {
    const QMetaObject* meta = obj->metaObject();
    for (int i = FirstPublished(meta); i < meta->propertyCount(); ++i) {
        const QMetaProperty p = meta->property(i);
        if (!p.isReadable() || !p.isWritable() || Hidden(meta, i) || !StoredByClass(obj, p)) continue;
        if (p.metaType() == QMetaType::fromType<TMethod>()) continue;
        const QString name = prefix + QLatin1String(p.name());
        const QVariant v = p.read(obj);
        if (p.metaType().flags().testFlag(QMetaType::PointerToQObject)) {
            QObject* sub = v.value<QObject*>();
            if (!sub) {
                out << name + QStringLiteral(" = nil");
            } else if (TComponentBase* c = AsComponent(sub)) {
                out << name + QStringLiteral(" = ") + c->Name();
            } else if (auto* items = qobject_cast<TCollection*>(sub)) {
                out << name + QStringLiteral(".Count = ") + QString::number(items->Count());
                for (int n = 0; n < items->Count(); ++n)
                    StoredValues(items->Items(n), name + QLatin1Char('.') + QString::number(n) + QLatin1Char('.'), out);
            } else {
                StoredValues(sub, name + QLatin1Char('.'), out);
            }
            continue;
        }
        QString text;
        if (p.isFlagType()) text = QString::fromLatin1(p.enumerator().valueToKeys(v.toInt()));
        else if (p.isEnumType() && p.enumerator().valueToKey(v.toInt())) text = QString::fromLatin1(p.enumerator().valueToKey(v.toInt()));
        else if (v.metaType().id() == QMetaType::Double) text = QString::number(v.toDouble(), 'g', 17);
        else if (v.metaType().id() == QMetaType::QStringList) text = v.toStringList().join(QLatin1Char('|'));
        else text = v.toString();
        out << name + QStringLiteral(" = ") + text;
    }
}

QStringList StoredValues(QObject* obj) {
    QStringList out;
    StoredValues(obj, QString(), out);
    return out;
}

// The lines of two texts that differ, as "- was" and "+ now"; empty when equal.
std::string Changes(const QStringList& was, const QStringList& now) {
    QStringList lines;
    for (const QString& l : was)
        if (!now.contains(l)) lines << QStringLiteral("- ") + l.trimmed();
    for (const QString& l : now)
        if (!was.contains(l)) lines << QStringLiteral("+ ") + l.trimmed();
    if (lines.isEmpty() && was != now) lines << QStringLiteral("the same lines in another order");
    return lines.join(QLatin1Char('\n')).toStdString();
}
std::string Changes(const QString& was, const QString& now) {
    return Changes(was.split(QStringLiteral("\r\n")), now.split(QStringLiteral("\r\n")));
}

// The file name of the shared object that holds address.
QString ObjectFileOf(const void* address) {
    Dl_info info{};
    if (!dladdr(address, &info) || !info.dli_fname) return {};
    return QFileInfo(QString::fromLocal8Bit(info.dli_fname)).fileName();
}

std::unique_ptr<TWKPanel> NewForm() {
    auto form = std::make_unique<TWKPanel>();
    form->SetName(QStringLiteral("Form"));
    form->SetBounds(0, 0, 640, 480);
    return form;
}

// A form read as the programs read a stored one: the lines, their classes
// made known (packages loaded), the text into an emptied form.
std::unique_ptr<TWKPanel> ReadForm(const QString& text) {
    auto form = NewForm();
    LoadForm(form.get(), text.split(QStringLiteral("\r\n")));
    return form;
}

TEST(FormControls, EveryControlsTableRowKeepsTheContract) {
    TLiveServices live(kStart, At(9.5));
    NotifyServices(seStartLogging, nullptr);
    TWKStreamList& streams = SecondaryServices->Streams();
    const auto records = [&] {
        TSensorDataStream* s = streams.GetStreamByID("Time1s.1001");
        return s ? s->TotalCount() : -1;
    };
    // Every step of the simulator's clock brings records to show.
    double clock = 9.5;
    const auto newRecords = [&] {
        const int had = records();
        clock += 5;
        live.Sim->SetTime(At(clock));
        return WaitFor([&] {
            SecondaryServices->ProcessTimer();
            return records() >= had + 5;
        });
    };
    ASSERT_TRUE(newRecords()) << "no records from the simulator";

    QStringList rows;
    for (QSqlQuery q = dmService->OpenTable(QStringLiteral("Controls")); q.next();)
        rows << q.value(QStringLiteral("ClassName")).toString();
    ASSERT_GE(rows.size(), 17);

    for (const QString& name : rows) {
        SCOPED_TRACE(name.toStdString());
        const int listeners = SecondaryServices->Notifier()->Count();
        const TClassInfo* info = dmService->GetMetaClass(name);
        if (!info || !info->Create) {
            ADD_FAILURE() << "the class does not resolve";
            continue;
        }
        const QVariant module = dmService->dbService().Scalar(
            QStringLiteral("SELECT ModuleName FROM ClassModules WHERE ClassName = ?"), {name});
        if (module.isValid() && !module.isNull()) {
            EXPECT_EQ(ObjectFileOf(info->Meta), module.toString()) << "not the class of its package";
        }
        {
            auto form = NewForm();
            QObject* made = info->Create(form.get());
            auto* control = qobject_cast<TControl*>(made);
            if (!control) {
                ADD_FAILURE() << "not a control";
                delete made;
                continue;
            }
            EXPECT_NE(qobject_cast<IControlDesign*>(made), nullptr) << "no design interface";
            if (dynamic_cast<IWKNotification*>(made)) {
                EXPECT_GT(SecondaryServices->Notifier()->Count(), listeners) << "a bus listener not registered";
            }
            control->SetName(QStringLiteral("Control1"));
            control->SetParentWidget(form.get());
            control->SetBounds(8, 8, control->Width(), control->Height());
            const TControlSetup* setup = SetupOf(name);
            if (setup)
                for (const auto& [path, value] : setup->Values) SetByPath(made, QLatin1String(path), value);
            // On a monitoring form of a well, which tells its controls the well.
            form->show();
            BroadcastWKMessage(form.get(), WM_WELLCHANGED, {}, QStringLiteral("1001"));
            const QString fresh = ComponentToString(form.get());

            // Read back, written again: the same text and the same stored values.
            auto read = ReadForm(fresh);
            EXPECT_EQ(Changes(fresh, ComponentToString(read.get())), "") << "changed by a read";
            auto* control2 = read->FindComponentAs<TControl>(QStringLiteral("Control1"));
            if (!control2) {
                ADD_FAILURE() << "not read back";
                continue;
            }
            EXPECT_EQ(Changes(StoredValues(control), StoredValues(control2)), "") << "a stored value read back otherwise";
            read->show();
            const QImage before = control2->grab().toImage();

            // Live: the read form told its well, the streams bound, new records shown.
            BroadcastWKMessage(read.get(), WM_WELLCHANGED, {}, QStringLiteral("1001"));
            NotifyServices(seBindStreams, nullptr);
            EXPECT_TRUE(newRecords());
            SecondaryServices->ProcessTimer();
            QApplication::processEvents();
            if (setup) {
                const QImage shown = control2->grab().toImage();
                SaveArtifact(shown, QStringLiteral("contract-") + name);
                EXPECT_TRUE(shown != before) << "the control shows no live data";
            }
            EXPECT_EQ(Changes(fresh, ComponentToString(form.get())), "") << "run-time state stored";
            EXPECT_EQ(Changes(fresh, ComponentToString(read.get())), "") << "run-time state stored after a read";
        }
        EXPECT_EQ(SecondaryServices->Notifier()->Count(), listeners) << "a bus listener left behind";
    }
}
}  // namespace
