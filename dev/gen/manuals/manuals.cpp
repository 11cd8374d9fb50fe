#include "manuals.h"

#include <algorithm>
#include <cctype>

namespace epd::manuals {

namespace {

using cli::OptionDoc;
using cli::ProgramDoc;

std::string madeBy(const ProgramDoc &program) {
    return "Made by dev/gen/manuals from " + program.name + "'s usage declaration: do not edit.";
}

bool isOperand(const OptionDoc &option) { return !option.flag.starts_with("-"); }

// Text as troff prints it: backslashes and dashes (so that "--fit" is no hyphenated word), and a
// line that would start with a control character made plain.
std::string roff(std::string_view text) {
    std::string out;
    bool lineStart = true;
    for (const char c : text) {
        if (lineStart && (c == '.' || c == '\'')) out += "\\&";
        lineStart = c == '\n';
        if (c == '\\') {
            out += "\\e";
        } else if (c == '-') {
            out += "\\-";
        } else {
            out += c;
        }
    }
    return out;
}

// Paragraphs, which blank lines part, each with .PP before it; lines within one are filled.
std::string paragraphs(std::string_view text) {
    std::string out;
    std::string paragraph;
    const auto flush = [&] {
        if (!paragraph.empty()) out += ".PP\n" + roff(paragraph) + "\n";
        paragraph.clear();
    };
    while (!text.empty()) {
        const std::size_t end = std::min(text.find('\n'), text.size());
        const std::string_view line = text.substr(0, end);
        text.remove_prefix(std::min(end + 1, text.size()));
        if (line.empty()) {
            flush();
        } else {
            paragraph += (paragraph.empty() ? "" : "\n") + std::string(line);
        }
    }
    flush();
    return out;
}

// The option as its paragraph's tag: the name in bold, its value in italics.
std::string tag(const OptionDoc &option) {
    if (isOperand(option)) return "\\fI" + roff(option.flag) + "\\fR";
    std::string text = "\\fB" + roff(option.flag) + "\\fR";
    if (!option.metavar.empty()) text += " \\fI" + roff(option.metavar) + "\\fR";
    for (std::size_t i = 0; i < option.choices.size(); ++i)
        text += (i == 0 ? " " : "|") + ("\\fI" + roff(option.choices[i].name) + "\\fR");
    return text;
}

std::string optionEntry(const OptionDoc &option) {
    std::string text = option.help;
    if (!option.least.empty()) text += ", " + option.least + ".." + option.most;
    if (!option.metavar.empty() && !option.byDefault.empty()) text += " (default: " + option.byDefault + ")";
    std::string out = ".TP\n" + tag(option) + "\n" + roff(text);
    if (option.choices.empty()) return out + "\n";
    out += ":\n.RS\n.PD 0\n";
    for (const OptionDoc::Choice &choice : option.choices) {
        out += ".TP\n.B " + roff(choice.name) + "\n" + roff(choice.meaning) +
               (choice.name == option.byDefault ? " (default)" : "") + "\n";
    }
    return out + ".PD\n.RE\n";
}

std::string functionName(const ProgramDoc &program) {
    std::string name = "_" + program.name;
    std::replace_if(
        name.begin(), name.end(), [](char c) { return std::isalnum(static_cast<unsigned char>(c)) == 0; }, '_');
    return name;
}

// The words in single quotes, for compgen -W; none of the names holds a quote.
std::string words(const std::vector<std::string> &names) {
    std::string out;
    for (const std::string &name : names) out += (out.empty() ? "" : " ") + name;
    return "'" + out + "'";
}

std::string alternatives(const std::vector<std::string> &flags) {
    std::string out;
    for (const std::string &flag : flags) out += (out.empty() ? "" : " | ") + flag;
    return out;
}

}  // namespace

std::string manualPage(const ProgramDoc &program, std::string_view version, const std::vector<std::string> &seeAlso) {
    std::string title = program.name;
    std::transform(title.begin(), title.end(), title.begin(),
                   [](char c) { return static_cast<char>(std::toupper(static_cast<unsigned char>(c))); });
    std::string page = ".\\\" " + madeBy(program) + "\n";
    page += ".TH " + roff(title) + " 1 \"\" \"epd2in13 " + roff(version) + "\" \"User Commands\"\n";
    page += ".SH NAME\n" + roff(program.name) + " \\- " + roff(program.summary) + "\n";
    page += ".SH SYNOPSIS\n";
    for (std::size_t i = 0; i < program.forms.size(); ++i) {
        if (i > 0) page += ".br\n";
        page += ".B " + roff(program.name) + "\n";
        if (!program.forms[i].empty()) page += roff(program.forms[i]) + "\n";
    }
    const std::string description = paragraphs(program.description);
    // The first paragraph needs no .PP after .SH.
    if (!description.empty()) page += ".SH DESCRIPTION\n" + description.substr(std::string_view(".PP\n").size());
    page += ".SH OPTIONS\n";
    for (const ProgramDoc::Section &section : program.sections) {
        if (!section.heading.empty()) page += ".SS " + roff(section.heading) + "\n";
        for (const OptionDoc &option : section.options) page += optionEntry(option);
        page += paragraphs(section.text);
    }
    if (!seeAlso.empty()) {
        page += ".SH SEE ALSO\n";
        for (std::size_t i = 0; i < seeAlso.size(); ++i)
            page += ".BR " + roff(seeAlso[i]) + " (1)" + (i + 1 < seeAlso.size() ? "," : "") + "\n";
    }
    return page;
}

std::string completion(const ProgramDoc &program) {
    std::vector<std::string> flags;
    std::vector<std::string> files;
    std::vector<std::string> folders;
    std::vector<std::string> others;  // values of their own: nothing to offer
    std::string choices;
    for (const ProgramDoc::Section &section : program.sections) {
        for (const OptionDoc &option : section.options) {
            if (isOperand(option)) continue;
            flags.push_back(option.flag);
            if (!option.choices.empty()) {
                std::vector<std::string> names;
                for (const OptionDoc::Choice &choice : option.choices) names.push_back(choice.name);
                choices += "    " + option.flag + ")\n        COMPREPLY=($(compgen -W " + words(names) +
                           " -- \"$cur\"))\n        return\n        ;;\n";
            } else if (option.metavar == "FILE") {
                files.push_back(option.flag);
            } else if (option.metavar == "DIR") {
                folders.push_back(option.flag);
            } else if (!option.metavar.empty()) {
                others.push_back(option.flag);
            }
        }
    }
    const std::string name = functionName(program);
    std::string script = "# bash completion for " + program.name + "\n# " + madeBy(program) + "\n";
    script += name + "() {\n    local cur prev words cword split\n    _init_completion -s || return\n";
    // What follows an option that takes a value: the names it takes, files, folders, or nothing.
    std::string arms;
    if (!files.empty()) arms += "    " + alternatives(files) + ")\n        _filedir\n        return\n        ;;\n";
    if (!folders.empty())
        arms += "    " + alternatives(folders) + ")\n        _filedir -d\n        return\n        ;;\n";
    arms += choices;
    if (!others.empty()) arms += "    " + alternatives(others) + ")\n        return\n        ;;\n";
    if (!arms.empty()) script += "\n    case $prev in\n" + arms + "    esac\n";
    script += "    $split && return\n\n";
    const std::string offerFlags = "COMPREPLY=($(compgen -W " + words(flags) + " -- \"$cur\"))";
    if (program.takesFiles) {
        script += "    if [[ $cur == -* ]]; then\n        " + offerFlags + "\n        return\n    fi\n    _filedir\n";
    } else {
        script += "    " + offerFlags + "\n";
    }
    script += "} &&\n    complete -F " + name + " " + program.name + "\n";
    return script;
}

}  // namespace epd::manuals
