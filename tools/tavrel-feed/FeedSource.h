#pragma once
#include <QByteArray>
#include <QByteArrayList>
#include <QString>
#include <memory>
#include <random>
#include <vector>

// What the server sends, one paced step at a time. Each step is the records of one second of
// the session; the server waits a second (divided by the speed) between steps.
class CFeedSource
{
public:
    virtual ~CFeedSource() = default;
    // The records of the next step, without line ends. Empty once the session is over.
    virtual QByteArrayList NextStep() = 0;
    virtual bool AtEnd() const = 0;
    // Where the session stands, for the progress report.
    virtual QString Describe() const = 0;
};

// A recorded session. Lines may end in LF, CR LF or CR; blank lines are skipped. A step is
// every record up to and including the next "$F" heartbeat, so a capture plays back at the pace
// it was recorded (a capture without heartbeats is one step).
class CCaptureReplay : public CFeedSource
{
public:
    explicit CCaptureReplay(QByteArrayList records) : m_records(std::move(records)) {}
    static QByteArrayList SplitRecords(const QByteArray& file);

    QByteArrayList NextStep() override;
    bool AtEnd() const override { return m_nNext >= m_records.size(); }
    QString Describe() const override;

private:
    QByteArrayList m_records;
    qsizetype m_nNext = 0;
};

// A race of its own making: a field of twelve, a green start, a yellow period a third of the
// way in, the white flag for the leader's last lap and the finish, with passings, running order,
// best-lap order, heartbeats and periodic competitor refreshes as a timing system sends them.
class CRaceSimulator : public CFeedSource
{
public:
    CRaceSimulator(int nLaps, unsigned seed);

    QByteArrayList NextStep() override;
    bool AtEnd() const override { return m_bOver; }
    QString Describe() const override;

private:
    struct Car
    {
        QByteArray reg, number, first, last, nation;
        int transponder = 0;
        double baseLap = 95.0;
        int laps = 0;
        double lastCrossing = 0; // race time of the last passing (start: its grid offset)
        double nextCrossing = 0;
        double bestLap = 0;
        int bestLapNo = 0;
        bool finished = false;
    };
    enum class Flag { None, Green, Yellow, White, Finish };

    QByteArrayList Opening();
    QByteArrayList Competitors() const;
    void Passing(Car& car, QByteArrayList& out);
    void ReportOrder(const Car* crossing, QByteArrayList& out);
    double LapTime(const Car& car);
    QByteArray Heartbeat() const;
    static QByteArray FlagWord(Flag f);

    int m_nLaps;
    std::mt19937 m_rng;
    std::vector<Car> m_cars;
    std::vector<int> m_order;     // running order: indexes into m_cars
    std::vector<int> m_bestOrder; // best-lap order
    int m_nStep = 0;              // seconds since the first record
    int m_nPreRace = 5;           // heartbeats before the green
    double m_fRaceTime = 0;       // seconds since the green
    int m_nLeaderLaps = 0;
    int m_nYellowFrom = 0, m_nYellowTo = 0; // leader laps that start and end the yellow
    Flag m_flag = Flag::None;
    double m_fFinishedAt = -1;
    bool m_bOver = false;
    int m_nStartOfDay; // seconds after midnight at the first record
};
