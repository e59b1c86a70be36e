#pragma once
// Support-resistance levels and model parameters read at sign-in.
#include <QString>
#include <map>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

struct TRefTables {
    // Product key (first two characters of a contract code) -> support and resistance prices.
    std::map<std::string, std::vector<double>> YlzcLevels;
    // ai_params: param_id -> prompt template.
    std::map<QString, QString> AiParams;
};

// Adds the entries of the levels file text ("key|||unused|||p1,p2,..." per line) to `levels`,
// replacing the list of every key it meets; malformed lines and numbers are skipped.
void LoadYlzcText(std::string_view text, std::map<std::string, std::vector<double>> &levels);

// Replaces `params` with the rows (param_id, nr); a later row wins over an earlier one.
void LoadAiParamRows(const std::vector<std::pair<QString, QString>> &rows, std::map<QString, QString> &params);
