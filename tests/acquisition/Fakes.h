/*
 * Each fake keeps what its setters receive in public fields that a test reads back directly;
 * nothing is drawn, and only the graph keeps a history, while the others hold the latest value.
 */
#pragma once
#include <QStringList>
#include <vector>

#include "core/WindowApi.h"
#include "platform/Colors.h"

// Stand-ins for the windows the receiver feeds.
struct FakeGraph : GraphWindowApi {
    explicit FakeGraph(const QStringList* lastValueText = nullptr) : lvt(lastValueText) {}
    std::int32_t curValue() const override { return cur; }
    void setCurValue(std::int32_t v) override { cur = v; }
    // Records whatever setCurValue stored last, so the value must be set first: 45 set once and
    // two calls give 45, 45. With a null or empty list no text is added, and texts then falls
    // behind values.
    void SetNewPointA() override {
        values.push_back(cur);
        if (lvt && !lvt->isEmpty()) texts << lvt->at(0);
    }
    void SetLimit1Y(std::int32_t) override {}
    void SetLimit2Y(std::int32_t) override {}
    // Not owned: the list must outlive this object, and its first entry is read afresh at each
    // point.
    const QStringList* lvt;
    std::int32_t cur = 0;
    std::vector<std::int32_t> values;
    QStringList texts;
};

struct FakeValueWindow : ValueWindowApi {
    QString valueText() const override { return text; }
    void setValueText(const QString& t) override { text = t; }
    std::int32_t backColor() const override { return back; }
    void setBackColor(std::int32_t c) override { back = c; }
    void setNoData(bool on) override { noData = on; }
    QString text = QStringLiteral("00.0");
    bool noData = false;
    std::int32_t back = rgb::Green;
};

struct FakeComment : CommentDialogApi {
    QString lblTxt() const override { return txt; }
    void setLblTxt(const QString& t) override { txt = t; }
    void showNoFocus() override { ++shown; }
    QString txt;
    // Counts calls, not visibility, so a repeated call raises it again.
    int shown = 0;
};

struct FakeStatus : StatusLineApi {
    void setStatusText(const QString& t) override { text = t; }
    QString text;
};
