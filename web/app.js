// The survey form and the results of the browser file. Every figure, text,
// range and choice comes from the engine (web_tables, web_audit); this script
// builds the form from its tables, reads what is typed, and shows what the
// engine renders.
"use strict";

(function () {
  var engine = null;
  var tables = null;
  var answerBuffer = 0;  // one double an answer in the engine's memory
  var priceBuffer = 0;   // one double a price
  var economicsBuffer = 0;  // one double an economic item: the work plan's economics
  var rebateBuffer = 0;  // one double a plan measure: the rebates typed
  // {kind: "answer"|"price"|"economic"|"rebate", facts, control, message, box}
  var fields = [];
  // the price set and the income band, each a choice of its own:
  // {name, control, first}, `first` the value it starts at
  var choices = [];
  var byName = {};
  var lastReport = null;
  var lastPage = null;
  var addressTimer = 0;
  var screenNames = ["Screen 1: thermostat, insulation and rooms",
                     "Screen 2: fuel, furnace, drafts and windows",
                     "Screen 3: the house and its climate"];
  // The longest text a message shows whole, in characters, as the batch
  // shows a cell by its first 60 bytes.
  var shownLength = 60;
  // The longest choice, in characters, that a closed choice list shows whole
  // at 360 pixels.
  var longChoice = 24;

  window.thermoptTimings = {start: performance.now()};

  function text(ptr) {
    if (!ptr) {
      return null;
    }
    var heap = engine.HEAPU8;
    var end = heap.indexOf(0, ptr);
    return new TextDecoder("utf-8").decode(heap.subarray(ptr, end));
  }

  // Sets a text or an attribute only when it changes: an unchanged one would
  // still have the page laid out again.
  function setText(e, t) {
    if (e.textContent !== t) {
      e.textContent = t;
    }
  }

  function setAttribute(e, name, value) {
    if (e.getAttribute(name) !== value) {
      e.setAttribute(name, value);
    }
  }

  // A text as the engine's own reader of numbers reads it, so that any text
  // gives the value the program gives: `reader` is the engine's
  // _web_read_answer (rounded once to single precision) or _web_read_price.
  // Null where the whole text is not one number. The text goes to the
  // engine as UTF-8, however long it is.
  function readNumber(reader, t) {
    var encoded = new TextEncoder().encode(t);
    var ptr = engine._malloc(encoded.length + 1);
    if (!ptr) {
      return null;
    }
    engine.HEAPU8.set(encoded, ptr);
    var v = reader(ptr, encoded.length);
    engine._free(ptr);
    return isNaN(v) ? null : v;
  }

  // A text as a message shows it: whole up to shownLength characters, else
  // cut between characters and marked with an ellipsis.
  function shown(t) {
    var characters = Array.from(t);
    return characters.length <= shownLength ? t : characters.slice(0, shownLength).join("") + "\u2026";
  }

  function bytes(ptr) {
    var heap = engine.HEAPU8;
    return heap.slice(ptr, heap.indexOf(0, ptr));
  }

  function element(tag, attributes, content) {
    var e = document.createElement(tag);
    Object.keys(attributes || {}).forEach(function (k) {
      e.setAttribute(k, attributes[k]);
    });
    if (content !== undefined) {
      e.textContent = content;
    }
    return e;
  }

  // The meaning of a choice with the report's layout blanks run together.
  function meaningWords(meaning) {
    return meaning.replace(/\s+/g, " ").trim();
  }

  function defaultText(kind, facts) {
    if (kind !== "answer") {
      return facts.default;
    }
    return facts.whole ? String(facts.default) : String(Math.fround(facts.default));
  }

  function addField(parent, kind, facts) {
    var id = {answer: "a-", price: "p-", economic: "e-", rebate: "b-"}[kind] + facts.field;
    var box = element("div", {"class": "field", id: "f-" + facts.field});
    var label = element("label", {"for": id},
                        kind === "answer" ? facts.item + ". " + facts.words : facts.words);
    var entry = element("div", {"class": "entry"});
    var hintId = "h-" + facts.field;
    var messageId = "m-" + facts.field;
    var control;
    if (kind === "answer" && facts.meanings) {
      control = element("select", {id: id, name: facts.field,
                                   "aria-describedby": messageId});
      // choices too long for one line (the heating zones and their states)
      // are all shown at once, each wrapped, so none is ever cut off
      var long = facts.meanings.some(function (meaning) {
        return meaningWords(meaning).length > longChoice;
      });
      if (long) {
        control.size = facts.meanings.length;
        control.className = "choices";
      }
      facts.meanings.forEach(function (meaning, i) {
        control.appendChild(element("option", {value: String(i + 1)},
                                    (i + 1) + " = " + meaningWords(meaning)));
      });
      entry.appendChild(control);
    } else {
      control = element("input", {id: id, name: facts.field, type: "text", inputmode: "decimal",
                                  autocomplete: "off", spellcheck: "false",
                                  "aria-describedby": hintId + " " + messageId});
      entry.appendChild(control);
      var hint = kind === "answer" ? facts.lower + " to " + facts.upper
                                   : facts.unit + ", " + facts.lower + " to " + facts.upper;
      entry.appendChild(element("span", {"class": "hint", id: hintId}, hint));
    }
    control.value = defaultText(kind, facts);
    var message = element("span", {"class": "message", id: messageId, "aria-live": "polite"});
    box.appendChild(label);
    box.appendChild(entry);
    box.appendChild(message);
    parent.appendChild(box);
    var f = {kind: kind, facts: facts, control: control, message: message, box: box};
    control.addEventListener(control.tagName === "SELECT" ? "change" : "input", update);
    fields.push(f);
    byName[facts.field] = f;
  }

  // A choice of the plan's inputs that is no number (the price set, the
  // income band): `options` [value, words] each, the first where it starts;
  // named `name` in a link, as the options and the batch's columns name it.
  function addChoice(parent, name, words, options, hint) {
    var id = "c-" + name;
    var box = element("div", {"class": "field", id: "f-" + name});
    box.appendChild(element("label", {"for": id}, words));
    var entry = element("div", {"class": "entry"});
    var control = element("select", {id: id, name: name,
                                      "aria-describedby": "h-" + name + " m-" + name});
    options.forEach(function (o) {
      control.appendChild(element("option", {value: o[0]}, o[1]));
    });
    // as an answer's long choices: all shown at once, each wrapped
    if (options.some(function (o) {
      return o[1].length > longChoice;
    })) {
      control.size = options.length;
      control.className = "choices";
    }
    entry.appendChild(control);
    box.appendChild(entry);
    box.appendChild(element("span", {"class": "hint", id: "h-" + name}, hint));
    box.appendChild(element("span", {"class": "message", id: "m-" + name, "aria-live": "polite"}));
    parent.appendChild(box);
    var c = {name: name, control: control, first: options[0][0], box: box};
    choices.push(c);
    byName[name] = c;
    return c;
  }

  // The fuel prices that stand where none is typed: those of the price set
  // `name` ("" for the built-in ones). A fuel's field that shows the prices
  // it leaves shows the set's; one typed stays, and is the fuel's own.
  var priceSet = "";
  function applyPriceSet(name) {
    var set = tables.price_sets.filter(function (p) {
      return p.name === name;
    })[0] || null;
    ["gas_price", "electricity_price", "oil_price"].forEach(function (field) {
      var f = byName[field];
      if (f.builtIn === undefined) {
        f.builtIn = f.facts.default;
      }
      var wanted = set !== null ? set.fuels[field] : f.builtIn;
      if (f.control.value.trim() === f.facts.default) {
        f.control.value = wanted;
      }
      f.facts.default = wanted;
      f.readText = undefined;  // the same text may now be the default
    });
    priceSet = set !== null ? name : "";
  }

  // The rebates: the household's income band, for the statute's rebates,
  // and what a programme pays for a measure, typed for it.
  function rebatesGroup() {
    var details = element("details", {"class": "economics rebates"});
    details.appendChild(element("summary", {}, "Rebates"));
    var set = element("fieldset");
    set.appendChild(element("legend", {},
                            "Your household's income band, and a rebate offered for a measure"));
    addChoice(set, "income", "Household income against the area median income",
              [["", "none: no rebate unless one is typed below"]].concat(
                  tables.incomes.map(function (b) {
                    return [b.name, b.words];
                  })),
              "the federal home energy rebates by band; a state's programme sets what it pays");
    tables.rebates.forEach(function (r, i) {
      r.index = i;
      addField(set, "rebate", r);
    });
    details.appendChild(set);
    return details;
  }

  // The bills of the heating fuel: a table to type or paste as CSV rows, or
  // a CSV file chosen from disk and read here, never sent anywhere; the
  // therms in a ccf and the house's normal degree days beside them.
  function billsGroup() {
    var details = element("details", {"class": "bills"});
    details.appendChild(element("summary", {}, "Your bills"));
    var set = element("fieldset");
    set.appendChild(element("legend", {}, "The heating fuel's bills, to calibrate the audit"));
    var box = element("div", {"class": "bill-field"});
    box.appendChild(element("label", {"for": "bills"},
                            "Bills, a line each: start,end,quantity,unit[,hdd65][,estimated]"));
    var area = element("textarea", {id: "bills", name: "bills", rows: "6", spellcheck: "false",
                                    "aria-describedby": "bills-hint bills-message"});
    box.appendChild(area);
    box.appendChild(element("span", {"class": "hint", id: "bills-hint"},
                            "dates as 2024-01-31, the end day not counted; units therms, ccf, " +
                            "Mcf, kBtu, MBtu, kWh, MWh or gal; a first line of column names " +
                            "may give another order"));
    set.appendChild(box);
    var file = element("div", {"class": "bill-field"});
    file.appendChild(element("label", {"for": "bills-file"}, "Or read a CSV file of bills"));
    var chooser = element("input", {id: "bills-file", type: "file", accept: ".csv,text/csv"});
    file.appendChild(chooser);
    set.appendChild(file);
    [["bills-ccf", "Therms in a ccf", "1.037 unless the utility says"],
     ["bills-normal", "The house's normal degree days at 65 \u00b0F", "where known"]
    ].forEach(function (facts) {
      var f = element("div", {"class": "bill-field"});
      f.appendChild(element("label", {"for": facts[0]}, facts[1]));
      var entry = element("div", {"class": "entry"});
      var control = element("input", {id: facts[0], type: "text", inputmode: "decimal",
                                      autocomplete: "off", "aria-describedby": facts[0] + "-hint"});
      entry.appendChild(control);
      entry.appendChild(element("span", {"class": "hint", id: facts[0] + "-hint"}, facts[2]));
      f.appendChild(entry);
      set.appendChild(f);
      control.addEventListener("input", update);
    });
    set.appendChild(element("p", {"class": "message", id: "bills-message", "aria-live": "polite"}));
    // the daily weather the bills were billed in, for bills without hdd65
    var weatherBox = element("div", {"class": "bill-field"});
    weatherBox.appendChild(element("label", {"for": "weather-file"},
                                   "The weather they were billed in: a daily CSV file"));
    var weatherChooser = element("input", {id: "weather-file", type: "file",
                                           accept: ".csv,text/csv",
                                           "aria-describedby": "weather-hint weather-message"});
    weatherBox.appendChild(weatherChooser);
    weatherBox.appendChild(element("span", {"class": "hint", id: "weather-hint"},
                                   "a station's Daily Summaries from Climate Data Online " +
                                   "(DATE with TMAX and TMIN, or TAVG), or date,hdd65"));
    set.appendChild(weatherBox);
    var celsiusBox = element("div", {"class": "bill-field"});
    var celsius = element("input", {id: "weather-celsius", type: "checkbox"});
    celsiusBox.appendChild(celsius);
    celsiusBox.appendChild(element("label", {"for": "weather-celsius"},
                                   "Its temperatures are in \u00b0C"));
    set.appendChild(celsiusBox);
    set.appendChild(element("p", {"class": "message", id: "weather-message",
                                  "aria-live": "polite"}));
    details.appendChild(set);
    celsius.addEventListener("change", update);
    weatherChooser.addEventListener("change", function () {
      if (!weatherChooser.files || weatherChooser.files.length === 0) {
        weatherBytes = null;
        update();
        return;
      }
      var reader = new FileReader();
      reader.onload = function () {
        weatherBytes = new Uint8Array(reader.result);
        details.open = true;
        update();
      };
      reader.readAsArrayBuffer(weatherChooser.files[0]);
    });
    area.addEventListener("input", update);
    chooser.addEventListener("change", function () {
      if (!chooser.files || chooser.files.length === 0) {
        return;
      }
      var reader = new FileReader();
      reader.onload = function () {
        area.value = String(reader.result);
        details.open = true;
        update();
      };
      reader.readAsText(chooser.files[0]);
    });
    return details;
  }

  // The bytes of the weather file chosen, read in the page; null for none.
  var weatherBytes = null;

  // Hands the weather file to the engine: the refusal's words, or null.
  function setWeather() {
    var bytes = weatherBytes !== null ? weatherBytes : new Uint8Array(0);
    var ptr = engine._malloc(bytes.length + 1);
    if (!ptr) {
      return "the weather file is too large for the page's memory";
    }
    engine.HEAPU8.set(bytes, ptr);
    var refused = engine._web_set_weather(ptr, bytes.length,
                                          document.getElementById("weather-celsius").checked ? 1 : 0);
    engine._free(ptr);
    return refused !== 0 ? text(engine._web_weather_message()) : null;
  }

  // Hands the bills and their weather to the engine; false, with the fault
  // shown, where they cannot be read. Bills the weather left without degree
  // days are told beside it once the audit is done.
  function setBills() {
    var message = document.getElementById("bills-message");
    var figures = ["bills-ccf", "bills-normal"].map(function (id) {
      var t = document.getElementById(id).value.trim();
      return t === "" ? NaN : readNumber(engine._web_read_price, t);
    });
    var fault = "";
    if (figures[0] === null || figures[1] === null) {
      fault = (figures[0] === null ? "therms in a ccf" : "normal degree days") + " is not a number";
    } else {
      var encoded = new TextEncoder().encode(document.getElementById("bills").value);
      var ptr = engine._malloc(encoded.length + 1);
      if (ptr) {
        engine.HEAPU8.set(encoded, ptr);
        engine._web_set_bills(ptr, encoded.length, figures[0], figures[1]);
        engine._free(ptr);
      }
    }
    var weatherFault = setWeather();
    return function () {
      var why = fault !== "" ? fault : text(engine._web_bills_message());
      setText(message, why === null ? "" : why);
      var told = weatherFault !== null ? weatherFault : text(engine._web_weather_message());
      setText(document.getElementById("weather-message"), told === null ? "" : told);
      return why === null && weatherFault === null;
    };
  }

  function buildForm() {
    var form = document.getElementById("survey");
    form.textContent = "";
    var sets = [];
    screenNames.forEach(function (name) {
      var set = element("fieldset");
      set.appendChild(element("legend", {}, name));
      form.appendChild(set);
      sets.push(set);
    });
    tables.answers.forEach(function (a) {
      addField(sets[a.screen - 1], "answer", a);
    });
    var details = element("details", {"class": "prices"});
    details.appendChild(element("summary", {}, "Prices"));
    var set = element("fieldset");
    set.appendChild(element("legend", {}, "Fuel prices and the cost of each measure"));
    var sets = addChoice(set, "prices", "Price set",
                         [["", "built-in prices"]].concat(tables.price_sets.map(function (p) {
                           return [p.name, p.name + ": " + p.words];
                         })),
                         "the fuel prices where none is typed; the measures' costs stay");
    sets.control.addEventListener("change", function () {
      applyPriceSet(sets.control.value);
      update();
    });
    tables.prices.forEach(function (p) {
      addField(set, "price", p);
    });
    details.appendChild(set);
    form.appendChild(details);
    var economics = element("details", {"class": "economics"});
    economics.appendChild(element("summary", {}, "Work plan"));
    var terms = element("fieldset");
    terms.appendChild(element("legend", {}, "Discount rate, fuel price escalation and lifetimes"));
    // the new heating system's items in a closed group of their own, the
    // fields still in the table's order
    var system = element("details", {"class": "economics"});
    system.appendChild(element("summary", {}, "Heating system"));
    var rating = element("fieldset");
    rating.appendChild(element("legend", {},
                               "A new furnace, boiler or heat pump: its lifetime and rating"));
    var systemItem = /^(furnace_replacement_|boiler_replacement_|heat_pump_|furnace_afue)/;
    tables.economics.forEach(function (e) {
      addField(systemItem.test(e.field) ? rating : terms, "economic", e);
    });
    economics.appendChild(terms);
    system.appendChild(rating);
    form.appendChild(economics);
    form.appendChild(system);
    form.appendChild(rebatesGroup());
    byName.income.control.addEventListener("change", update);
    form.appendChild(rangesGroup());
    form.appendChild(billsGroup());
    form.addEventListener("submit", function (e) {
      e.preventDefault();
    });
  }

  // What a field holds: a value for the engine, or null for an entry that
  // is not a number. An answer is stored as the screens store it (single
  // precision; whole answers are taken toward zero by the engine); an
  // empty price or the default's own text is the default price.
  function read(f) {
    var t = f.control.value.trim();
    if (f.readText === t) {
      return f.readValue;  // read once for each text, however often asked
    }
    var v;
    if (f.kind !== "answer") {
      v = t === "" || t === f.facts.default ? NaN : readNumber(engine._web_read_price, t);
    } else if (f.control.tagName === "SELECT") {
      v = Number(t);
    } else {
      v = readNumber(engine._web_read_answer, t);
    }
    f.readText = t;
    f.readValue = v;
    return v;
  }

  function prefix(f) {
    return f.kind === "answer" ? "item " + f.facts.item + ", " + f.facts.words : f.facts.words;
  }

  function setDisabled(disabled) {
    ["download-report", "download-page", "download-hpxml", "print"].forEach(function (id) {
      var button = document.getElementById(id);
      if (button.disabled !== disabled) {
        button.disabled = disabled;
      }
    });
    var link = document.getElementById("link");
    setAttribute(link, "aria-disabled", disabled ? "true" : "false");
    if (disabled) {
      setAttribute(link, "tabindex", "-1");
    } else if (link.hasAttribute("tabindex")) {
      link.removeAttribute("tabindex");
    }
  }

  // The fragment that reproduces the audit: the price set and the income
  // band where chosen (first, so that the fuel prices after them are read
  // over the set's), every answer as typed, and each price, economic item
  // and rebate that is not its default.
  function fragment() {
    return choices.filter(function (c) {
      return c.control.value !== c.first;
    }).concat(fields.filter(function (f) {
      var t = f.control.value.trim();
      return f.kind === "answer" || (t !== "" && t !== f.facts.default);
    })).map(function (f) {
      return encodeURIComponent(f.kind ? f.facts.field : f.name) + "=" +
             encodeURIComponent(f.control.value.trim());
    }).join("&");
  }

  // Every field and choice back at its start: the built-in prices.
  function resetFields() {
    choices.forEach(function (c) {
      c.control.value = c.first;
    });
    applyPriceSet("");
    fields.forEach(function (f) {
      f.control.value = defaultText(f.kind, f.facts);
    });
  }

  function showResults(page) {
    var start = page.indexOf("<main>");
    var end = page.lastIndexOf("</main>");
    // the engine's page: every text in it is escaped by the engine
    // (with its section on the ranges of the figures, where they were drawn)
    var results = document.getElementById("results");
    // (a chart too wide for a narrow screen scrolls in a region of its own,
    // which the keyboard reaches, as the page makes it)
    results.innerHTML = page.slice(start + 6, end);
  }

  // The answers the bills changed, from the page's heading, shown beside the
  // ones typed ("your bills: 3"); every other answer's note is cleared.
  // Returns the changes in words ("drafts 2 → 3"), or "" for none.
  function showCalibratedAnswers() {
    var changed = {};
    var words = [];
    Array.prototype.forEach.call(
        document.querySelectorAll("#results .calibrated [data-item]"), function (e) {
          changed[e.getAttribute("data-item")] = e.getAttribute("data-to");
          words.push(e.textContent);
        });
    fields.forEach(function (f) {
      if (f.kind !== "answer") {
        return;
      }
      var to = Object.prototype.hasOwnProperty.call(changed, String(f.facts.item)) ?
               changed[String(f.facts.item)] : null;
      var note = f.box.querySelector(".calibrated-answer");
      if (to === null) {
        if (note !== null) {
          note.remove();
        }
        return;
      }
      if (note === null) {
        note = element("span", {"class": "calibrated-answer"});
        f.control.parentNode.appendChild(note);
      }
      setText(note, "your bills: " + to);
    });
    return words.join(", ");
  }

  // The ranges beside the answers, in a group that starts closed: each
  // answer's range as the command line's --range takes it, its default
  // uncertainty to begin with.
  var rangeFields = [];
  function rangesGroup() {
    var details = element("details", {"class": "ranges"});
    details.appendChild(element("summary", {}, "Ranges of the answers"));
    var set = element("fieldset");
    set.appendChild(element("legend", {},
                            "How far each answer may be off: exact, LOW:HIGH, -A:+B or -A%:+B%"));
    tables.answers.forEach(function (a) {
      var id = "r-" + a.field;
      var box = element("div", {"class": "field", id: "f-range_" + a.field});
      box.appendChild(element("label", {"for": id}, a.item + ". " + a.words));
      var entry = element("div", {"class": "entry"});
      var control = element("input", {id: id, name: "range_" + a.field, type: "text",
                                      autocomplete: "off", spellcheck: "false",
                                      "aria-describedby": "mr-" + a.field});
      control.value = a.range;
      entry.appendChild(control);
      var message = element("span", {"class": "message", id: "mr-" + a.field,
                                     "aria-live": "polite"});
      box.appendChild(entry);
      box.appendChild(message);
      set.appendChild(box);
      control.addEventListener("input", update);
      rangeFields.push({facts: a, control: control, message: message, box: box});
    });
    details.appendChild(set);
    return details;
  }

  // Hands the typed ranges to the engine, one line each in item order.
  function setRanges() {
    var typed = rangeFields.map(function (r) {
      return r.control.value.replace(/[\r\n]/g, " ");
    }).join("\n");
    var encoded = new TextEncoder().encode(typed);
    var ptr = engine._malloc(encoded.length + 1);
    if (!ptr) {
      return;
    }
    engine.HEAPU8.set(encoded, ptr);
    engine._web_set_ranges(ptr, encoded.length);
    engine._free(ptr);
  }

  // Names each range the engine did not take, or that does not hold its answer.
  function showRangeMessages() {
    rangeFields.forEach(function (r) {
      var m = text(engine._web_range_failure(r.facts.item)) || "";
      if (r.message.textContent !== m) {
        r.message.textContent = m;
        r.box.classList.toggle("bad", m !== "");
        r.control.setAttribute("aria-invalid", m !== "" ? "true" : "false");
      }
    });
  }

  function update() {
    var messages = {};
    var notNumbers = 0;
    fields.forEach(function (f) {
      messages[f.facts.field] = [];
    });
    var values = fields.map(function (f) {
      var v = read(f);
      if (v === null) {
        ++notNumbers;
        var typed = f.control.value.trim();
        messages[f.facts.field].push(prefix(f) + (typed === "" ? ": no number is given" :
                                    ": \u201c" + shown(typed) + "\u201d is not a number"));
        v = f.kind === "answer" ? f.facts.default : NaN;
      }
      return v;
    });
    // the views taken after the reads, which may have grown the engine's memory
    var answerCount = tables.answers.length;
    var firstEconomic = answerCount + tables.prices.length;
    var answers = engine.HEAPF64.subarray(answerBuffer / 8, answerBuffer / 8 + answerCount);
    var priceValues = engine.HEAPF64.subarray(priceBuffer / 8,
                                              priceBuffer / 8 + tables.prices.length);
    var economicValues = engine.HEAPF64.subarray(economicsBuffer / 8,
                                                 economicsBuffer / 8 + tables.economics.length);
    var rebateValues = engine.HEAPF64.subarray(rebateBuffer / 8,
                                               rebateBuffer / 8 + tables.rebates.length);
    fields.forEach(function (f, i) {
      var v = values[i];
      if (f.kind === "answer") {
        answers[f.facts.item - 1] = v;
      } else if (f.kind === "price") {
        priceValues[i - answerCount] = v;
      } else if (f.kind === "rebate") {
        rebateValues[f.facts.index] = v;
        var refused = text(engine._web_rebate_failure(f.facts.index, v));
        if (refused !== null) {
          messages[f.facts.field].push(refused);
        }
      } else {
        economicValues[i - firstEconomic] = v;
        var why = text(engine._web_economic_failure(i - firstEconomic, v));
        if (why !== null) {
          messages[f.facts.field].push(why);
        }
      }
    });
    var rejected = engine._web_set_economics(economicsBuffer);
    var band = byName.income.control.value;
    rejected += engine._web_set_plan_choices(
        tables.price_sets.map(function (p) {
          return p.name;
        }).indexOf(priceSet),
        tables.incomes.map(function (b) {
          return b.name;
        }).indexOf(band) + 1, rebateBuffer);
    var billsTaken = setBills();
    setRanges();
    var failures = engine._web_audit(answerBuffer, priceBuffer);
    showRangeMessages();
    // bills refused leave the results out of date, as an entry to mend does
    var billsFault = !billsTaken();
    rejected += billsFault ? 1 : 0;
    for (var k = 0; k < failures; ++k) {
      var place = engine._web_failure_place(k);
      var message = text(engine._web_failure(k));
      var owners = place >= 100 ? [tables.prices[place - 100].field]
                                : [tables.answers[place - 1].field];
      if (engine._web_failure_no_area(k)) {
        owners.unshift("unheated_rooms");
      }
      owners.forEach(function (name) {
        if (read(byName[name]) !== null) {
          messages[name].push(message);
        }
      });
    }
    var marked = 0;
    fields.forEach(function (f) {
      // only what changed, so the form is not laid out again for nothing
      var m = messages[f.facts.field].join("; ");
      marked += m !== "" ? 1 : 0;
      if (f.message.textContent !== m) {
        f.message.textContent = m;
        f.box.classList.toggle("bad", m !== "");
        f.control.setAttribute("aria-invalid", m !== "" ? "true" : "false");
      }
    });
    var status = document.getElementById("status");
    var results = document.getElementById("results");
    var hash = fragment();
    if (failures === 0 && notNumbers === 0 && rejected === 0) {
      lastReport = bytes(engine._web_report());
      lastPage = bytes(engine._web_page());
      showResults(text(engine._web_page()));
      if (results.classList.contains("stale")) {
        results.classList.remove("stale");
        status.classList.remove("stale");
      }
      var changes = showCalibratedAnswers();
      setText(status, changes === "" ?
              "The results below are those of the answers as they stand." :
              "The results below are those of the house calibrated to your bills: " + changes +
              " (the bills' answers are shown beside the ones typed).");
      setDisabled(false);
    } else {
      // the fields marked: closed rooms that take the whole area mark two
      var count = marked + (billsFault ? 1 : 0);
      if (!results.classList.contains("stale")) {
        results.classList.add("stale");
        status.classList.add("stale");
      }
      setText(status, "The results below are out of date: " + count +
                      (count === 1 ? " entry needs" : " entries need") +
                      " mending (marked beside " + (count === 1 ? "it" : "them") + ").");
      setDisabled(true);
    }
    setAttribute(document.getElementById("link"), "href", "#" + hash);
    // the address follows once typing pauses: a browser slows a page that
    // changes its address many times a second
    clearTimeout(addressTimer);
    addressTimer = setTimeout(function () {
      try {
        history.replaceState(null, "", "#" + hash);
      } catch (e) {
        // a browser that keeps a file's address as it is: the link still has it
      }
    }, 400);
    window.thermoptTimings.updated = performance.now();
    window.thermoptTimings.valid = failures === 0 && notNumbers === 0 && rejected === 0;
  }

  // Takes the answers and prices of a fragment such as
  // #daytime_temp=68&gas_price=1.2. Unknown names, and values that are no
  // number or no choice, are left out and named as text.
  function readFragment(hash) {
    var ignored = [];
    var source = hash.charAt(0) === "#" ? hash.slice(1) : hash;
    source.split("&").forEach(function (pair) {
      if (pair === "") {
        return;
      }
      var at = pair.indexOf("=");
      var name = at < 0 ? pair : pair.slice(0, at);
      var value = at < 0 ? "" : pair.slice(at + 1);
      try {
        name = decodeURIComponent(name.replace(/\+/g, " "));
        value = decodeURIComponent(value.replace(/\+/g, " "));
      } catch (e) {
        ignored.push("\u201c" + shown(pair) + "\u201d (not readable)");
        return;
      }
      var f = Object.prototype.hasOwnProperty.call(byName, name) ? byName[name] : null;
      if (f === null) {
        ignored.push("\u201c" + shown(name) + "\u201d (no such answer, price, economic item, " +
                     "rebate or choice)");
        return;
      }
      var t = value.trim();
      if (!f.kind) {
        // the price set or the income band: one of its choices, or left out
        var choice = Array.prototype.some.call(f.control.options, function (o) {
          return o.value === t;
        });
        if (!choice) {
          ignored.push("\u201c" + name + "=" + shown(value) + "\u201d (not one of the choices)");
          return;
        }
        f.control.value = t;
        if (name === "prices") {
          applyPriceSet(t);
        }
        return;
      }
      if (f.control.tagName === "SELECT") {
        var known = Array.prototype.some.call(f.control.options, function (o) {
          return o.value === t;
        });
        if (!known) {
          ignored.push("\u201c" + name + "=" + shown(value) + "\u201d (not one of the choices)");
          return;
        }
      } else if (readNumber(f.kind !== "answer" ? engine._web_read_price
                                                : engine._web_read_answer, t) === null) {
        // as a typed entry is read, by the engine's reader
        ignored.push("\u201c" + name + "=" + shown(value) + "\u201d (not a number)");
        return;
      }
      f.control.value = t;
    });
    document.getElementById("ignored").textContent =
        ignored.length > 0 ? "Left out of the link: " + ignored.join(", ") + "." : "";
  }

  function startAgain() {
    resetFields();
    document.getElementById("ignored").textContent = "";
    update();
  }

  // Each file's latest download stays fetchable until the next download of
  // the same file replaces it: a browser on a busy machine may fetch it long
  // after the click, and a URL revoked on a timer would lose it.
  var downloadURLs = {};

  function download(name, type, content) {
    var url = URL.createObjectURL(new Blob([content], {type: type}));
    if (downloadURLs[name]) {
      URL.revokeObjectURL(downloadURLs[name]);
    }
    downloadURLs[name] = url;
    var a = element("a", {href: url, download: name});
    document.body.appendChild(a);
    a.click();
    a.remove();
  }

  function start(module) {
    engine = module;
    tables = JSON.parse(text(engine._web_tables()));
    answerBuffer = engine._malloc(8 * tables.answers.length);
    priceBuffer = engine._malloc(8 * tables.prices.length);
    economicsBuffer = engine._malloc(8 * tables.economics.length);
    rebateBuffer = engine._malloc(8 * tables.rebates.length);
    buildForm();
    document.getElementById("start-again").addEventListener("click", startAgain);
    document.getElementById("download-report").addEventListener("click", function () {
      download("printout.txt", "text/plain", lastReport);
    });
    document.getElementById("download-page").addEventListener("click", function () {
      download("audit.html", "text/html", lastPage);
    });
    document.getElementById("download-hpxml").addEventListener("click", function () {
      // the audit as HPXML, created now (UTC, to the second), as the
      // program's --hpxml-out writes it
      var created = new TextEncoder().encode(new Date().toISOString().slice(0, 19) + "\0");
      var at = engine._malloc(created.length);
      engine.HEAPU8.set(created, at);
      var written = engine._web_hpxml(at);
      engine._free(at);
      if (written) {
        download("audit.xml", "application/xml", bytes(written));
      }
    });
    document.getElementById("print").addEventListener("click", function () {
      window.print();
    });
    window.addEventListener("hashchange", function () {
      // a link is the whole audit: what it does not name is the default,
      // not what was typed before it was opened
      resetFields();
      readFragment(location.hash);
      update();
    });
    // the page's own styles, from the page the engine renders for the
    // built-in answers
    fields.forEach(function (f, i) {
      if (f.kind === "answer") {
        engine.HEAPF64[answerBuffer / 8 + f.facts.item - 1] = read(f);
      } else if (f.kind === "price") {
        engine.HEAPF64[priceBuffer / 8 + i - tables.answers.length] = NaN;
      } else if (f.kind === "economic") {
        engine.HEAPF64[economicsBuffer / 8 + i - tables.answers.length - tables.prices.length] = NaN;
      } else {
        engine.HEAPF64[rebateBuffer / 8 + f.facts.index] = NaN;
      }
    });
    engine._web_set_economics(economicsBuffer);
    engine._web_set_plan_choices(-1, 0, rebateBuffer);
    engine._web_audit(answerBuffer, priceBuffer);
    var page = text(engine._web_page());
    document.getElementById("page-style").textContent =
        page.slice(page.indexOf("<style>") + 7, page.indexOf("</style>"));
    readFragment(location.hash);
    update();
    window.thermoptTimings.first = performance.now();
  }

  // the engine's WebAssembly, from the base64 text in this file
  var wasm = atob(thermoptWasm);
  var wasmBinary = new Uint8Array(wasm.length);
  for (var i = 0; i < wasm.length; ++i) {
    wasmBinary[i] = wasm.charCodeAt(i);
  }
  thermoptEngine({wasmBinary: wasmBinary}).then(start, function (e) {
    document.getElementById("status").textContent = "The audit could not start: " + e;
  });
})();
