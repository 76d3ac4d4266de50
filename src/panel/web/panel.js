"use strict";
// The operator panel's page. Everything that comes from the console (the sign's texts, the
// feed's car numbers, error reasons) is shown with textContent or as an input's value, never
// parsed as markup. Every request goes to this server only, with the session cookie, and every
// action carries the login's token in X-CSRF-Token.

const $ = (id) => document.getElementById(id);
const FLAGS = ["green", "yellow", "red", "white", "finish", "off"];
const MODES = { off: "Off", laps: "Laps", time: "Time", both: "Laps + Time", timeattack: "Time Attack" };

let csrf = "";
let source = null;
let retry = null;

async function call(path, body) {
  const init = { credentials: "same-origin", cache: "no-store", headers: {} };
  if (body !== undefined) {
    init.method = "POST";
    init.headers["Content-Type"] = "application/json";
    init.headers["X-CSRF-Token"] = csrf;
    init.body = JSON.stringify(body);
  }
  let response;
  try {
    response = await fetch(path, init);
  } catch (e) {
    return { status: 0, data: { error: "no connection to the console" } };
  }
  let data = null;
  try {
    data = await response.json();
  } catch (e) {
    data = null;
  }
  return { status: response.status, data: data || {} };
}

function say(text, ok) {
  const result = $("result");
  result.textContent = text;
  result.classList.toggle("ok", !!ok);
}

function showLogin(message) {
  csrf = "";
  if (source) {
    source.close();
    source = null;
  }
  clearTimeout(retry);
  $("panel").hidden = true;
  $("login").hidden = false;
  $("conn").textContent = "not logged in";
  $("conn").className = "";
  $("loginError").textContent = message || "";
  $("password").focus();
}

function showPanel(token) {
  csrf = token;
  $("login").hidden = true;
  $("panel").hidden = false;
  listen();
}

function text(value) {
  return typeof value === "string" ? value : value === undefined || value === null ? "" : String(value);
}

function fact(id, value, bad) {
  const el = $(id);
  el.textContent = value;
  el.classList.toggle("bad", !!bad);
}

// A field the operator is typing in keeps what they typed until they send it.
function fill(input, value) {
  if (document.activeElement !== input && !input.dataset.dirty) input.value = value;
}

function renderPositions(rows) {
  const list = $("positions");
  while (list.children.length > rows.length) list.lastChild.remove();
  while (list.children.length < rows.length) {
    const row = list.children.length + 1;
    const li = document.createElement("li");
    const pos = document.createElement("span");
    pos.className = "pos";
    pos.textContent = row;
    const input = document.createElement("input");
    input.autocomplete = "off";
    input.maxLength = 16;
    input.setAttribute("aria-label", "Position " + row);
    input.addEventListener("input", () => { input.dataset.dirty = "1"; });
    const send = document.createElement("button");
    send.type = "button";
    send.textContent = "Send";
    send.addEventListener("click", () => act({ action: "position", row: row, text: input.value }, input));
    li.append(pos, input, send);
    list.appendChild(li);
  }
  rows.forEach((entry, i) => fill(list.children[i].querySelector("input"), text(entry)));
}

function render(s) {
  $("laps").textContent = text(s.laps);
  $("raceTime").textContent = text(s.raceTime);
  $("dq").textContent = text(s.dq);
  const flag = FLAGS.includes(s.flag) ? s.flag : "off";
  $("flag").className = "flag-" + flag;
  $("flag").textContent = flag === "off" ? "NO FLAG" : flag.toUpperCase();
  fact("modeNow", MODES[s.displayMode] || text(s.displayMode));
  fact("brightnessNow", text(s.brightness) + " / 10");
  fact("countdownNow", s.countdown ? "running" : "stopped");
  const feed = s.feed || {};
  fact("feed", !feed.followed ? "not followed" : feed.connected ? "connected" : "lost", feed.followed && !feed.connected);
  const port = s.signPort || {};
  fact("signPort", port.failing ? "failing" : port.open ? "open" : "closed", port.failing || !port.open);
  document.querySelectorAll("[data-action=flag]").forEach((b) => b.setAttribute("aria-pressed", String(b.dataset.value === flag)));
  document.querySelectorAll("[data-action=displayMode]").forEach((b) => b.setAttribute("aria-pressed", String(b.dataset.value === s.displayMode)));
  fill($("lapsInput"), text(s.laps));
  fill($("raceTimeInput"), text(s.raceTime));
  fill($("dqInput"), text(s.dq));
  if (document.activeElement !== $("brightnessInput") && Number.isInteger(s.brightness)) {
    $("brightnessInput").value = s.brightness;
    $("brightnessValue").textContent = s.brightness;
  }
  renderPositions(Array.isArray(s.positions) ? s.positions : []);
  document.body.dataset.updates = String(Number(document.body.dataset.updates || 0) + 1);
}

function describe(body) {
  const value = body.value !== undefined ? " " + body.value : body.row !== undefined ? " " + body.row + " " + body.text : "";
  return body.action + value;
}

async function act(body, input) {
  const r = await call("/api/action", body);
  if (r.status === 200) {
    if (input) delete input.dataset.dirty;
    render(r.data);
    say("Done: " + describe(body), true);
  } else if (r.status === 401) {
    showLogin("Your login has ended; log in again.");
  } else {
    say(text(r.data.error) || "Refused (" + r.status + ")", false);
  }
}

function listen() {
  if (source) source.close();
  source = new EventSource("/api/events");
  source.onopen = () => {
    $("conn").textContent = "live";
    $("conn").className = "live";
  };
  source.onmessage = (e) => render(JSON.parse(e.data));
  source.addEventListener("ended", () => showLogin("Logged out."));
  source.onerror = () => {
    $("conn").textContent = "reconnecting…";
    $("conn").className = "";
    // The browser retries a broken stream by itself, but not one refused: ask whether the login
    // still holds, then start over or show the login form.
    if (source && source.readyState === EventSource.CLOSED) {
      source.close();
      source = null;
      clearTimeout(retry);
      retry = setTimeout(resume, 2000);
    }
  };
}

async function resume() {
  const r = await call("/api/session");
  if (r.status === 200 && typeof r.data.csrf === "string") showPanel(r.data.csrf);
  else if (r.status === 0) retry = setTimeout(resume, 2000);
  else showLogin();
}

$("login").addEventListener("submit", async (e) => {
  e.preventDefault();
  $("loginButton").disabled = true;
  $("loginError").textContent = "Checking…";
  const r = await call("/api/login", { password: $("password").value });
  $("loginButton").disabled = false;
  if (r.status === 200 && typeof r.data.csrf === "string") {
    $("password").value = "";
    $("loginError").textContent = "";
    showPanel(r.data.csrf);
  } else {
    $("loginError").textContent = r.status === 401 ? "Wrong password." : text(r.data.error) || "Login failed (" + r.status + ")";
  }
});

document.querySelectorAll("button[data-action]").forEach((button) => {
  button.addEventListener("click", () => {
    if (button.dataset.confirm && !window.confirm(button.dataset.confirm)) return;
    const body = { action: button.dataset.action };
    if (button.dataset.value !== undefined) body.value = button.dataset.value;
    act(body);
  });
});

document.querySelectorAll("form[data-form]").forEach((form) => {
  const input = form.querySelector("input");
  input.addEventListener("input", () => { input.dataset.dirty = "1"; });
  form.addEventListener("submit", (e) => {
    e.preventDefault();
    const action = form.dataset.form;
    const value = action === "brightness" ? Number(input.value) : input.value;
    act({ action: action, value: value }, input);
  });
});

$("brightnessInput").addEventListener("input", () => {
  $("brightnessValue").textContent = $("brightnessInput").value;
});

$("logout").addEventListener("click", async () => {
  await call("/api/logout", {});
  showLogin("Logged out.");
});

resume();
