/*
 * Produces the records of a session in steps, either from a stored list or from a race computed as
 * it goes. The replay cuts its list after each heartbeat. The simulator counts steps: an opening,
 * a few heartbeats, the green, then one race second per step in which due crossings are handled in
 * time order. A crossing updates the car, the flag and both orders before the heartbeat closes the
 * step. The random draws share one seeded generator, so the order of calls decides which car gets
 * which number.
 */
#include "FeedSource.h"

#include <QDate>
#include <QLocale>
#include <QTime>
#include <algorithm>
#include <cmath>

namespace {

// "HH:MM:SS.mmm" of a race time in seconds.
QByteArray raceClock(double seconds)
{
    // Rounding to whole milliseconds before splitting lets carries reach the higher fields:
    // 59.9996 s becomes 60000 ms and prints as 00:01:00.000. Negative times print as zero.
    const long long ms = std::llround(std::max(0.0, seconds) * 1000.0);
    return QByteArray::number(ms / 3600000).rightJustified(2, '0') + ':' +
           QByteArray::number(ms / 60000 % 60).rightJustified(2, '0') + ':' +
           QByteArray::number(ms / 1000 % 60).rightJustified(2, '0') + '.' +
           QByteArray::number(ms % 1000).rightJustified(3, '0');
}

// "HH:MM:SS" of whole seconds.
QByteArray wallClock(long long seconds)
{
    return QByteArray::number(seconds / 3600).rightJustified(2, '0') + ':' +
           QByteArray::number(seconds / 60 % 60).rightJustified(2, '0') + ':' +
           QByteArray::number(seconds % 60).rightJustified(2, '0');
}

QByteArray quoted(const QByteArray& text) { return '"' + text + '"'; }

} // namespace

// ---------------------------------------------------------------------------------------------

QByteArrayList CCaptureReplay::SplitRecords(const QByteArray& file)
{
    QByteArray text = file;
    text.replace("\r\n", "\n");
    text.replace('\r', '\n');
    QByteArrayList records;
    for (const QByteArray& line : text.split('\n'))
        if (!line.isEmpty())
            records << line;
    return records;
}

QByteArrayList CCaptureReplay::NextStep()
{
    QByteArrayList step;
    // Records after the last heartbeat form one final step; once all are handed out the step is
    // empty.
    while (m_nNext < m_records.size()) {
        const QByteArray& record = m_records[m_nNext++];
        step << record;
        if (record.startsWith("$F"))
            break;
    }
    return step;
}

QString CCaptureReplay::Describe() const
{
    return QStringLiteral("record %1 of %2").arg(m_nNext).arg(m_records.size());
}

// ---------------------------------------------------------------------------------------------

CRaceSimulator::CRaceSimulator(int nLaps, unsigned seed)
    : m_nLaps(std::max(1, nLaps)), m_rng(seed), m_nStartOfDay(QTime::currentTime().msecsSinceStartOfDay() / 1000)
{
    // Names carry a Latin-1 byte or two, as real entry lists do.
    const struct
    {
        const char *reg, *number, *first, *last, *nation;
    } entries[] = {
        {"101", "7", "Lukas", "M\xfcller", "GER"},
        {"102", "11",
         "S\xe9"
         "bastien",
         "Lef\xe8vre", "FRA"},
        {"103", "23", "\xc5sa", "Lindqvist", "SWE"},
        {"104", "38", "Jo\xe3o", "Ara\xfajo", "BRA"},
        {"105", "42", "Mia", "Kowalski", "POL"},
        {"106", "55", "Carlos",
         "N\xfa\xf1"
         "ez",
         "ESP"},
        {"107", "63", "Tom", "Hartley", "GBR"},
        {"108", "71", "Ren\xe9", "Dubois", "BEL"},
        {"109", "88", "Kenji", "Sato", "JPN"},
        {"110", "94", "Ola", "Bj\xf8rnstad", "NOR"},
        {"111", "3", "Dani", "Weber", "SUI"},
        {"112", "19", "Chris", "O'Neil", "USA"},
    };
    std::uniform_real_distribution<double> spread(0.0, 1.2);
    int i = 0;
    for (const auto& e : entries) {
        Car car;
        car.reg = e.reg;
        car.number = e.number;
        car.first = e.first;
        car.last = e.last;
        car.nation = e.nation;
        car.transponder = 4100000 + 3217 * (i + 1);
        car.baseLap = 90.0 + 0.75 * i + spread(m_rng); // about 90 to 100 s, grid roughly by pace
        m_cars.push_back(car);
        m_order.push_back(i);
        m_bestOrder.push_back(i);
        ++i;
    }
    // The yellow starts about a third of the way in and ends at least two laps before the finish,
    // so that green returns before the white flag. For 10 laps it runs from leader lap 3 to 5, for
    // 5 laps from 2 to 3; for 4 laps both ends fall on 2 and there is none.
    if (m_nLaps >= 4) {
        m_nYellowFrom = std::max(2, m_nLaps / 3);
        m_nYellowTo = std::min(m_nYellowFrom + (m_nLaps >= 8 ? 2 : 1), m_nLaps - 2);
        if (m_nYellowTo <= m_nYellowFrom)
            m_nYellowFrom = m_nYellowTo = 0;
    }
}

// Each word is padded to six characters, the blank one included, so the heartbeat's field keeps
// its width.
QByteArray CRaceSimulator::FlagWord(Flag f)
{
    switch (f) {
    case Flag::Green: return "Green ";
    case Flag::Yellow: return "Yellow";
    case Flag::White: return "White ";
    case Flag::Finish: return "Finish";
    case Flag::None: break;
    }
    return "      ";
}

// The laps to go stay at zero once the leader has finished. The time of day wraps at midnight: a
// start at second 86390 shows 00:00:05 at step 15.
QByteArray CRaceSimulator::Heartbeat() const
{
    return "$F," + QByteArray::number(std::max(0, m_nLaps - m_nLeaderLaps)) + ",\"00:00:00\"," +
           quoted(wallClock((m_nStartOfDay + m_nStep) % 86400)) + ',' + quoted(wallClock((long long)m_fRaceTime)) +
           ',' + quoted(FlagWord(m_flag));
}

QByteArrayList CRaceSimulator::Competitors() const
{
    QByteArrayList out;
    for (const Car& c : m_cars)
        out << "$A," + quoted(c.reg) + ',' + quoted(c.number) + ',' + QByteArray::number(c.transponder) + ',' +
                   quoted(c.first) + ',' + quoted(c.last) + ',' + quoted(c.nation) + ",1";
    for (const Car& c : m_cars)
        out << "$COMP," + quoted(c.reg) + ',' + quoted(c.number) + ",1," + quoted(c.first) + ',' + quoted(c.last) +
                   ',' + quoted(c.nation) + ",\"\"";
    return out;
}

QByteArrayList CRaceSimulator::Opening()
{
    const QDate today = QDate::currentDate();
    QByteArrayList out;
    out << "$I," + quoted(wallClock(m_nStartOfDay)) + ',' +
               quoted(QLocale::c().toString(today, QStringLiteral("dd MMM yy")).toLatin1());
    out << "$B,1,\"Sprint Race\""
        << "$C,1,\"Open\""
        << "$E,\"TRACKNAME\",\"Riverside Park\""
        << "$E,\"TRACKLENGTH\",\"2.450\"";
    out << Competitors();
    // Grid before the start: no laps yet.
    for (std::size_t p = 0; p < m_order.size(); ++p)
        out << "$G," + QByteArray::number(qsizetype(p + 1)) + ',' + quoted(m_cars[m_order[p]].reg) +
                   ",,\"00:00:00.000\"";
    for (std::size_t p = 0; p < m_bestOrder.size(); ++p)
        out << "$H," + QByteArray::number(qsizetype(p + 1)) + ',' + quoted(m_cars[m_bestOrder[p]].reg) +
                   ",0,\"00:00:00.000\"";
    return out;
}

// Base pace plus noise held between -1.5 and 2.5 s, 18 to 22 s more under yellow, and in about 3
// laps of 100 another 4 to 12 s. The flag is read at the moment of the draw, so a lap already
// under way keeps its time when the flag changes.
double CRaceSimulator::LapTime(const Car& car)
{
    std::normal_distribution<double> noise(0.0, 0.7);
    std::uniform_real_distribution<double> unit(0.0, 1.0);
    double lap = car.baseLap + std::clamp(noise(m_rng), -1.5, 2.5);
    if (m_flag == Flag::Yellow)
        lap += 18.0 + 4.0 * unit(m_rng); // behind the safety car
    if (unit(m_rng) < 0.03)
        lap += 4.0 + 8.0 * unit(m_rng); // a moment off the track
    return lap;
}

// Sorts the field anew and compares it slot by slot with the last reported order, so only changed
// places go out, plus the crossing car's own. If the second car takes the lead, places 1 and 2 are
// sent and the rest stay silent. m_order and m_bestOrder must be replaced after their loops, since
// the comparison reads the old ones.
void CRaceSimulator::ReportOrder(const Car* crossing, QByteArrayList& out)
{
    std::vector<int> order(m_cars.size());
    for (std::size_t i = 0; i < order.size(); ++i)
        order[i] = int(i);
    std::stable_sort(order.begin(), order.end(), [&](int a, int b) {
        const Car &x = m_cars[a], &y = m_cars[b];
        return x.laps != y.laps ? x.laps > y.laps : x.lastCrossing < y.lastCrossing;
    });
    for (std::size_t p = 0; p < order.size(); ++p) {
        const Car& c = m_cars[order[p]];
        if (order[p] != m_order[p] || &c == crossing)
            out << "$G," + QByteArray::number(qsizetype(p + 1)) + ',' + quoted(c.reg) + ',' +
                       QByteArray::number(c.laps) + ',' + quoted(raceClock(c.laps ? c.lastCrossing : 0));
    }
    m_order = order;

    std::vector<int> best = m_bestOrder;
    std::stable_sort(best.begin(), best.end(), [&](int a, int b) {
        const Car &x = m_cars[a], &y = m_cars[b];
        // A best lap of 0 means none yet; without this test such cars would sort as the fastest.
        if ((x.bestLap > 0) != (y.bestLap > 0))
            return x.bestLap > 0;
        return x.bestLap < y.bestLap;
    });
    for (std::size_t p = 0; p < best.size(); ++p) {
        const Car& c = m_cars[best[p]];
        if (best[p] != m_bestOrder[p] || &c == crossing)
            out << "$H," + QByteArray::number(qsizetype(p + 1)) + ',' + quoted(c.reg) + ',' +
                       QByteArray::number(c.bestLapNo) + ',' + quoted(raceClock(c.bestLap));
    }
    m_bestOrder = best;
}

void CRaceSimulator::Passing(Car& car, QByteArrayList& out)
{
    const double t = car.nextCrossing;
    // Must be taken before lastCrossing moves on; the first lap counts from the grid offset.
    const double lap = t - car.lastCrossing;
    car.laps += 1;
    car.lastCrossing = t;
    if (car.bestLap == 0 || lap < car.bestLap) {
        car.bestLap = lap;
        car.bestLapNo = car.laps;
    }
    out << "$J," + quoted(car.reg) + ',' + quoted(raceClock(lap)) + ',' + quoted(raceClock(t));

    // Tested first, so a car still laps down finishes at its next crossing after the winner's. The
    // winner itself arrives under another flag and is finished in the branch below, where only the
    // first car to reach a new lap count can change the flag.
    if (m_flag == Flag::Finish) {
        car.finished = true; // everyone after the winner takes the flag at the next crossing
    } else if (car.laps > m_nLeaderLaps) {
        m_nLeaderLaps = car.laps;
        if (m_nLeaderLaps >= m_nLaps) {
            m_flag = Flag::Finish;
            car.finished = true;
        } else if (m_nLeaderLaps == m_nLaps - 1) {
            m_flag = Flag::White;
        } else if (m_nYellowFrom && m_nLeaderLaps == m_nYellowFrom) {
            m_flag = Flag::Yellow;
        } else if (m_nYellowFrom && m_nLeaderLaps == m_nYellowTo) {
            m_flag = Flag::Green;
        }
    }
    // Drawn after the flag is updated, so the leader who brings out the yellow already runs a slow
    // next lap.
    if (!car.finished)
        car.nextCrossing = t + LapTime(car);
    ReportOrder(&car, out);

    if (std::all_of(m_cars.begin(), m_cars.end(), [](const Car& c) { return c.finished; }))
        m_fFinishedAt = t;
}

QByteArrayList CRaceSimulator::NextStep()
{
    if (m_bOver)
        return {};
    QByteArrayList out;
    if (m_nStep == 0) {
        out << Opening();
    } else if (m_nStep == m_nPreRace) {
        // The green: the field crosses the line in grid order, the first lap a little slower.
        m_flag = Flag::Green;
        for (std::size_t p = 0; p < m_order.size(); ++p) {
            Car& c = m_cars[m_order[p]];
            c.lastCrossing = 0.35 * double(p);
            c.nextCrossing = c.lastCrossing + LapTime(c) + 2.0;
        }
    } else if (m_nStep > m_nPreRace) {
        m_fRaceTime += 1.0;
        // Takes the earliest due crossing each time, so records come out in time order across
        // cars. Passing moves that car's next crossing beyond this one or marks it finished, so
        // the loop comes to an end.
        for (;;) {
            Car* next = nullptr;
            for (Car& c : m_cars)
                if (!c.finished && c.nextCrossing <= m_fRaceTime && (!next || c.nextCrossing < next->nextCrossing))
                    next = &c;
            if (!next)
                break;
            Passing(*next, out);
        }
        if (static_cast<long long>(m_fRaceTime) % 60 == 0)
            out << Competitors();
    }
    out << Heartbeat();
    ++m_nStep;
    // Heartbeats go on for ten seconds after the last car: with a finish at 950.4 the session ends
    // at race time 961. This step's records are still returned; the next call gives none.
    if (m_fFinishedAt >= 0 && m_fRaceTime >= m_fFinishedAt + 10.0)
        m_bOver = true;
    return out;
}

QString CRaceSimulator::Describe() const
{
    return QStringLiteral("lap %1/%2, race time %3, flag %4")
        .arg(m_nLeaderLaps)
        .arg(m_nLaps)
        .arg(QString::fromLatin1(wallClock((long long)m_fRaceTime)))
        .arg(QString::fromLatin1(FlagWord(m_flag)).trimmed());
}
