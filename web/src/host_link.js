// The page's line to the engine inside a desktop host. The host installs
// `window.__zelkHostLink = { send(text) }` before any page script runs and delivers each
// engine message by calling `window.__zelkReceive(text)`; it sends nothing before the
// page's hello. A plain browser never has the marker, so it uses the socket instead.

export function hasHostLink() {
  return typeof window.__zelkHostLink?.send === 'function';
}

export function openHostLink({ onOpen, onMessage, onStateChange }) {
  const host = window.__zelkHostLink;
  window.__zelkReceive = (text) => {
    let message;
    try {
      message = JSON.parse(String(text));
    } catch {
      return;
    }
    if (message && typeof message === 'object') onMessage(message);
  };
  // The host is there for the page's whole life: the line is up from the start.
  queueMicrotask(() => {
    onStateChange?.('up');
    onOpen();
  });
  return {
    send(message) {
      host.send(JSON.stringify(message));
    },
    close() {},
  };
}
