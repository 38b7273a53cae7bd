#include "SignInPrompter.h"

SignInPrompter::~SignInPrompter() = default;

QString SignInPrompter::describe(const Device &device)
{
    QString strText = device.deviceType;
    if (!device.areaCode.isEmpty())
        strText += QStringLiteral(" +") + device.areaCode;
    if (!device.phoneNumber.isEmpty())
        strText += QLatin1Char(' ') + device.phoneNumber;
    return strText;
}

void SignInPrompter::passwordNotNeeded(const Reply &reply)
{
    reply(Answer::given(QString()));
}

SignInPrompter::Answer SignInPrompter::Answer::given(const QString &strText)
{
    Answer answer;
    answer.eKind = Given;
    answer.strText = strText;
    return answer;
}

SignInPrompter::Answer SignInPrompter::Answer::chosen(int nChoice, bool bTyped)
{
    Answer answer;
    answer.eKind = Given;
    answer.nChoice = nChoice;
    answer.bTyped = bTyped;
    return answer;
}

SignInPrompter::Answer SignInPrompter::Answer::missing(const QString &strWhy)
{
    Answer answer;
    answer.strWhy = strWhy;
    return answer;
}

SignInPrompter::Answer SignInPrompter::Answer::interrupted()
{
    Answer answer;
    answer.eKind = Interrupted;
    return answer;
}

SignInPrompter::Answer SignInPrompter::Answer::sendAgain()
{
    Answer answer;
    answer.eKind = SendAgain;
    return answer;
}
