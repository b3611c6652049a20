import { createRoot } from 'react-dom/client';
import './index.css';
import { App } from './shell/App';
import { ErrorBoundary, installWindowErrorHooks } from './shell/ErrorBoundary';

installWindowErrorHooks();

const root = document.getElementById('root');
if (root) {
  createRoot(root).render(
    <ErrorBoundary>
      <App />
    </ErrorBoundary>,
  );
}
