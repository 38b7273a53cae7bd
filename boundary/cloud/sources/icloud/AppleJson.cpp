#include "AppleJson.h"

#include <QJsonDocument>
#include <QSet>
#include <QVector>

namespace cloud
{
bool AppleJson::hasDuplicateKey(const QByteArray &byteJson)
{
    // Only the keys of objects are compared, as their raw text between the quotes: the same
    // key written with different escapes is left to the parser.
    struct Scope {
        bool bObject = false;
        bool bKeyNext = false;
        QSet<QByteArray> setKeys;
    };
    QVector<Scope> vecScopes;
    for (int i = 0; i < byteJson.size(); ++i) {
        const char ch = byteJson.at(i);
        if (ch == '"') {
            const int nStart = i + 1;
            while (++i < byteJson.size() && byteJson.at(i) != '"') {
                if (byteJson.at(i) == '\\')
                    ++i;
            }
            if (vecScopes.isEmpty() || !vecScopes.last().bObject || !vecScopes.last().bKeyNext)
                continue;
            Scope &scope = vecScopes.last();
            scope.bKeyNext = false;
            const QByteArray byteKey = byteJson.mid(nStart, i - nStart);
            if (scope.setKeys.contains(byteKey))
                return true;
            scope.setKeys.insert(byteKey);
        } else if (ch == '{' || ch == '[') {
            Scope scope;
            scope.bObject = ch == '{';
            scope.bKeyNext = scope.bObject;
            vecScopes.append(scope);
        } else if (ch == '}' || ch == ']') {
            if (!vecScopes.isEmpty())
                vecScopes.removeLast();
        } else if (ch == ',' && !vecScopes.isEmpty() && vecScopes.last().bObject) {
            vecScopes.last().bKeyNext = true;
        }
    }
    return false;
}

QJsonObject AppleJson::object(const QByteArray &byteJson)
{
    if (hasDuplicateKey(byteJson))
        return QJsonObject();
    return QJsonDocument::fromJson(byteJson).object();
}
} // namespace cloud
